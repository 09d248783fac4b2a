/*
 * Tests pem::first_block, which takes raw bytes and returns the decoded body of the first
 * BEGIN/END block, or no value together with a failure description. One test feeds well-formed
 * texts and expects the base64-decoded body. The other feeds texts that lack a complete block or
 * valid base64 and expects no value and a non-empty description.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pem.h"

namespace {

using ByteVector = std::vector<std::uint8_t>;

// Copies the characters byte for byte into the vector type that first_block takes.
ByteVector bytes_of(std::string_view text)
{
    return ByteVector(text.begin(), text.end());
}

TEST(PemTest, DecodesFirstBlockWhateverItsLabel)
{
    const struct
    {
        const char* name;
        const char* text;
        const char* body;
    } kCases[] = {
        {"certificate", "-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----\n", "ABC"},
        {"any label", "-----BEGIN SOMETHING ELSE-----\r\nQUI=\r\n-----END SOMETHING ELSE-----",
         "AB"},
        {"text before it", "Subject: x\nissuer: y\n-----BEGIN X-----\nQQ==\n-----END X-----\n",
         "A"},
        {"the first of two",
         "-----BEGIN A-----\nQUJD\n-----END A-----\n-----BEGIN B-----\nQQ==\n"
         "-----END B-----\n",
         "ABC"},
        {"body over several lines", "-----BEGIN C-----\nQUJD\nREVG\n R0g=\n-----END C-----",
         "ABCDEFGH"},
        {"empty body", "-----BEGIN C-----\n-----END C-----\n", ""},
    };
    // The case with several lines has a leading space on its last body line, so whitespace inside
    // the body must be skipped. The case with two blocks shows that decoding stops at the first
    // END line.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string failure;
        // The failure string is filled only on refusal, and it is printed when no body comes back.
        const auto body = pem::first_block(bytes_of(c.text), &failure);
        ASSERT_TRUE(body.has_value()) << failure;
        EXPECT_EQ(*body, bytes_of(c.body));
    }
}

TEST(PemTest, RefusesTextsWithoutACompleteBlock)
{
    // Binary input with no armour lines must be refused rather than read as a body.
    const ByteVector der_certificate = {0x30, 0x82, 0x01, 0x0A, 0x30, 0x82, 0x00, 0xF0, 0xA0, 0x03};
    const struct
    {
        const char* name;
        ByteVector text;
    } kCases[] = {
        {"empty file", {}},
        {"DER, no armour", der_certificate},
        {"no BEGIN line", bytes_of("QUJD\n-----END CERTIFICATE-----\n")},
        {"no END line", bytes_of("-----BEGIN CERTIFICATE-----\nQUJD\n")},
        {"label not closed on its line", bytes_of("-----BEGIN CERTIFICATE\nQUJD\n-----END-----\n")},
        {"not base64", bytes_of("-----BEGIN C-----\nQU*D\n-----END C-----\n")},
        {"missing padding", bytes_of("-----BEGIN C-----\nQQ\n-----END C-----\n")},
        {"data after padding", bytes_of("-----BEGIN C-----\nQQ==QUJD\n-----END C-----\n")},
        {"lone digit", bytes_of("-----BEGIN C-----\nQUJDR\n-----END C-----\n")},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string failure;
        // A refusal without a description fails the test even when no value is returned.
        EXPECT_FALSE(pem::first_block(c.text, &failure).has_value());
        EXPECT_FALSE(failure.empty());
    }
}

}  // namespace
