/*
 * Tests the search that pulls a signature's /ByteRange array and its nearest /Contents hex string
 * out of raw file bytes. It also covers the DocumentScanner, which must find the same things when
 * fed piece by piece, the digest over the two spans, and the check that the spans cover every byte
 * except the hex string. Each test builds small literal files and compares what the function under
 * test returns with expected values. FindsNamesAtEveryOffset switches a process-wide search mode
 * with set_wide_search and sets it back to Widest afterwards.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "byte_range.h"
#include "weryfikacja_bez_hasla.h"

namespace {

using verification::DocumentScanner;
using verification::set_wide_search;
using verification::WideSearch;

using ByteVector = std::vector<std::uint8_t>;

// Oversized decimal numbers in an array saturate to this value, and the digest and coverage cases
// use it as an offset or length that no file can reach.
constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();

// Copies byte for byte, so NULs embedded in a std::string survive, because the view carries its
// own length.
ByteVector bytes_of(std::string_view text)
{
    return ByteVector(text.begin(), text.end());
}

// Whitespace may be any of space, tab, LF, VT, FF and CR, or absent next to the brackets. Leading
// zeros are ignored, numbers above 2^64-1 saturate to MAX, and of two arrays the first wins; each
// case has a hex string, so contents must be set too.
TEST(ByteRangeSearchTest, ReadsWellFormedArrays)
{
    const struct
    {
        const char* name;
        std::string file;
        ByteRange expected;
    } kCases[] = {
        {"plain", "<</ByteRange [0 10 20 30] /Contents <0A0b>>>", {0, 10, 20, 30}},
        {"no whitespace around brackets", "/ByteRange[0 1 2 3]/Contents<AA>", {0, 1, 2, 3}},
        {"every whitespace byte",
         "/ByteRange \t\n\x0B\x0C\r[\r\n0\t1\x0B 2\x0C"
         "3 \r\n]/Contents<AA>",
         {0, 1, 2, 3}},
        {"leading zeros", "/ByteRange [000 0010 020 0]/Contents<AA>", {0, 10, 20, 0}},
        {"largest 64-bit number",
         "/ByteRange [0 18446744073709551615 1 2]/Contents<AA>",
         {0, MAX, 1, 2}},
        {"larger numbers saturate",
         "/ByteRange [18446744073709551616 99999999999999999999999999 0 1]/Contents<AA>",
         {MAX, MAX, 0, 1}},
        {"the first of two arrays",
         "/ByteRange [1 2 3 4] /ByteRange [5 6 7 8] /Contents<AA>",
         {1, 2, 3, 4}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto [range, contents] = find_signature_byte_range_and_contents(bytes_of(c.file));
        ASSERT_TRUE(range.has_value());
        EXPECT_EQ(*range, c.expected);
        EXPECT_TRUE(contents.has_value());
    }
}

// Each entry breaks the array grammar once: a sign, a fraction or exponent, three or five numbers,
// a reference, a comment, a missing bracket, commas, angle brackets or a longer name. The search
// must pass over it, and a malformed array counts as no array at all.
TEST(ByteRangeSearchTest, PassesOverMalformedArrays)
{
    const char* kMalformed[] = {
        "/ByteRange [-1 2 3 4]",    "/ByteRange [+1 2 3 4]",  "/ByteRange [1.5 2 3 4]",
        "/ByteRange [1 2 3]",       "/ByteRange [1 2 3 4 5]", "/ByteRange 12 0 R",
        "/ByteRange [1 2 %c\n3 4]", "/ByteRange [1 2 3 4",    "/ByteRange [1 2 3 1e5]",
        "/ByteRange [1 2 34]",      "/ByteRangeX [1 2 3 4]",  "/ByteRange <1 2 3 4>",
        "/ByteRange [1 2 3 4 R]",   "/ByteRange [1,2,3,4]",
    };
    for (const char* malformed : kMalformed) {
        SCOPED_TRACE(malformed);
        // Alone it is no array at all, so neither half of the result is set.
        const auto alone = find_signature_byte_range_and_contents(
            bytes_of(std::string(malformed) + " /Contents <AABB>"));
        EXPECT_FALSE(alone.first.has_value());
        EXPECT_FALSE(alone.second.has_value());
        // A well-formed array after it is found.
        const auto later = find_signature_byte_range_and_contents(
            bytes_of(std::string(malformed) + " /ByteRange [9 8 7 6] /Contents <AABB>"));
        ASSERT_TRUE(later.first.has_value());
        EXPECT_EQ(*later.first, (ByteRange{9, 8, 7, 6}));
    }
}

// NUL is not accepted as whitespace: inside the array it makes the array malformed, and inside the
// hex string it leaves no contents while the range is still found.
TEST(ByteRangeSearchTest, NulIsNotWhitespace)
{
    // The explicit length 36 keeps the NUL and everything after it, which the C-string constructor
    // would cut off at index 15.
    const std::string with_nul("/ByteRange [0 1\0 2 3] /Contents <AA>", 36);
    ASSERT_EQ(with_nul[15], '\0');
    EXPECT_FALSE(find_signature_byte_range_and_contents(bytes_of(with_nul)).first.has_value());
    const std::string hex_with_nul("/ByteRange [0 1 2 3] /Contents <A\0A>", 36);
    const auto [range, contents] = find_signature_byte_range_and_contents(bytes_of(hex_with_nul));
    EXPECT_TRUE(range.has_value());
    EXPECT_FALSE(contents.has_value());
}

// Distances run from the start of one name to the start of the other. In the first case, the 13
// bytes of /Contents<AA> plus 7 spaces make 20 before, and the 19-byte array plus 1 space make 20
// after. One more space before, as in the second case, makes 21 against 19, so BB wins. Inner
// whitespace is dropped from the returned digits, case is kept, and a whitespace-only body gives
// an empty string.
TEST(ByteRangeSearchTest, ChoosesTheNearestHexString)
{
    // "/ByteRange[1 2 3 4]" is 19 bytes long; "/Contents<AA>" 13.
    const struct
    {
        const char* name;
        std::string file;
        const char* expected;
    } kCases[] = {
        // Before at distance 20, after at distance 20: the earlier one.
        {"tie goes to the earlier", "/Contents<AA>       /ByteRange[1 2 3 4] /Contents<BB>", "AA"},
        {"after is nearer", "/Contents<AA>        /ByteRange[1 2 3 4]/Contents<BB>", "BB"},
        {"before is nearer", "x /Contents<AA>/ByteRange[1 2 3 4]  /Contents<BB>", "AA"},
        {"the last one before", "/Contents<11> /Contents<22> /ByteRange[1 2 3 4]", "22"},
        {"the first one after", "/ByteRange[1 2 3 4] /Contents<33> /Contents<44>", "33"},
        {"only one, far away", "/Contents<AA>" + std::string(5000, ' ') + "/ByteRange[1 2 3 4]",
         "AA"},
        {"whitespace inside the hex", "/ByteRange[1 2 3 4]/Contents \r\n<0a 0B\r\n\t0c\x0B\x0C>",
         "0a0B0c"},
        {"whitespace-only body", "/ByteRange[1 2 3 4]/Contents< \r\n>", ""},
        {"not a candidate is skipped",
         "/Contents 5 0 R /Contents (abc) /Contents <</A 1>> /Contents [<AA>] /Contents <> "
         "/Contents <AG> /Contents<EE> /ByteRange[1 2 3 4] /Contents",
         "EE"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto [range, contents] = find_signature_byte_range_and_contents(bytes_of(c.file));
        ASSERT_TRUE(range.has_value());
        EXPECT_EQ(*range, (ByteRange{1, 2, 3, 4}));
        ASSERT_TRUE(contents.has_value());
        EXPECT_EQ(*contents, c.expected);
    }
}

// Contents is never set here, and range is set exactly when a well-formed array exists. A literal
// string, a reference, a hex string without its closing '>' or a file ending inside the name
// /Contents gives no contents.
TEST(ByteRangeSearchTest, ReportsWhatIsMissing)
{
    const struct
    {
        const char* name;
        std::string file;
        bool range;
    } kCases[] = {
        {"empty file", "", false},
        {"hex strings but no array", "/Contents <AABB> /Contents<CC>", false},
        {"array but no hex string", "/ByteRange [0 1 2 3] /Contents (x) /Contents 4 0 R", true},
        {"unterminated hex string", "/ByteRange [0 1 2 3] /Contents <AABB", true},
        {"name cut at the end", "/ByteRange [0 1 2 3] /Conte", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto [range, contents] = find_signature_byte_range_and_contents(bytes_of(c.file));
        EXPECT_EQ(range.has_value(), c.range);
        EXPECT_FALSE(contents.has_value());
    }
}

// hex_begin and hex_end are a half-open span of the file that includes both angle brackets and any
// inner whitespace, while contents_hex keeps only the digits. When no hex string is found, both
// offsets stay 0.
TEST(ByteRangeSearchTest, LocatesTheHexStringInTheFile)
{
    const std::string file = "%PDF /ByteRange [0 22 28 3] /Contents < 0A >end";
    const SignatureLocation location = locate_signature(bytes_of(file));
    ASSERT_TRUE(location.byte_range.has_value());
    EXPECT_TRUE(location.contents_found);
    EXPECT_EQ(location.contents_hex, "0A");
    EXPECT_EQ(file.substr(location.hex_begin, location.hex_end - location.hex_begin), "< 0A >");

    const SignatureLocation none = locate_signature(bytes_of("/ByteRange [0 1 2 3]"));
    EXPECT_FALSE(none.contents_found);
    EXPECT_EQ(none.hex_begin, 0u);
    EXPECT_EQ(none.hex_end, 0u);
}

// The verifier feeds the scanner while reading; every way of cutting the file into pieces
// must give what one look at the whole file gives.
TEST(DocumentScannerTest, PiecewiseFeedingFindsTheSame)
{
    // The texts place names, a malformed array before a good one, a cut-off /Encryp, a reference
    // after /Contents and a saturating number so that some piece size splits each of them.
    const std::string files[] = {
        "/Encrypt 5 0 R /Contents <AABB> /ByteRange [0 12 34 56] /Contents < CC DD >",
        "/Contents<11>/ByteRange [1 2 3 4 5]/ByteRange\n[ 01 2 3 4 ]/Contents<22>/EncryptMetadata",
        "/Encryp /ByteRange [0 1 2 3]/Contents 1 0 R/Contents<3>/",
        "//B/C/E/ByteRange[99999999999999999999 0 0 0]/Contents<  >/Encrypt",
    };
    for (const std::string& text : files) {
        SCOPED_TRACE(text);
        const ByteVector file = bytes_of(text);
        // advance(n, last) makes the first n bytes available, with true only on the final call;
        // the single call here gives the reference result.
        DocumentScanner whole(file, true);
        whole.advance(file.size(), true);
        for (std::size_t piece = 1; piece <= file.size(); ++piece) {
            SCOPED_TRACE(piece);
            DocumentScanner scan(file, true);
            // With piece equal to the file size the loop runs zero times, so the one-piece reading
            // is also compared.
            for (std::size_t available = piece; available < file.size(); available += piece) {
                scan.advance(available, false);
            }
            scan.advance(file.size(), true);
            EXPECT_EQ(scan.encrypted(), whole.encrypted());
            EXPECT_EQ(scan.byte_range(), whole.byte_range());
            ASSERT_EQ(scan.chosen().has_value(), whole.chosen().has_value());
            if (whole.chosen()) {
                EXPECT_EQ(scan.chosen()->open, whole.chosen()->open);
                EXPECT_EQ(scan.chosen()->close, whole.chosen()->close);
            }
        }
    }
}

// Only the exact, case-sensitive bytes /Encrypt count, found anywhere: as a prefix of
// /EncryptMetadata, inside a stream or a literal string, or after 1000 slashes.
TEST(DocumentScannerTest, FindsEncryptAnywhere)
{
    const struct
    {
        std::string file;
        bool encrypted;
    } kCases[] = {
        {"trailer <</Encrypt 4 0 R>>", true},
        {"<</EncryptMetadata false>>", true},
        {"stream\n\x01\x02/Encrypt\x00\nendstream", true},
        {"(a string /Encrypt)", true},
        {std::string(1000, '/') + "/Encrypt", true},
        {"/Encryp", false},
        {"/encrypt /ENCRYPT / Encrypt", false},
        {"", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        const ByteVector file = bytes_of(c.file);
        DocumentScanner scan(file, true);
        scan.advance(file.size(), true);
        EXPECT_EQ(scan.encrypted(), c.encrypted);
    }
}

// For offsets 0 to 199, the array is shifted by offset bytes, 0 to 66 slashes go before /Contents,
// and 137 bytes go before /Encrypt, so the three names land at many positions relative to one
// another.
void finds_names_at_every_offset()
{
    for (std::size_t offset = 0; offset < 200; ++offset) {
        std::string text(offset, 'x');
        text += "/ByteRange [1 2 3 4]";
        text += std::string(offset % 67, '/');
        text += "/Contents<AB>";
        text += std::string(137, 'C');
        text += "/Encrypt";
        const ByteVector file = bytes_of(text);
        DocumentScanner scan(file, true);
        scan.advance(file.size(), true);
        ASSERT_TRUE(scan.byte_range().has_value()) << offset;
        ASSERT_TRUE(scan.chosen().has_value()) << offset;
        // The array holds no '<', so the first '<' is the one opening the hex string, and open
        // must be its offset.
        EXPECT_EQ(scan.chosen()->open, text.find('<'));
        EXPECT_TRUE(scan.encrypted()) << offset;
    }
}

// A long file exercises the wide paths of the search, with matches at every offset near the
// edges of their 64-byte blocks.
TEST(DocumentScannerTest, FindsNamesAtEveryOffset)
{
    // Every mode, Bytewise included, must give the same results on the same files.
    for (const WideSearch wide : {WideSearch::Widest, WideSearch::Sse2, WideSearch::Bytewise}) {
        SCOPED_TRACE(int(wide));
        set_wide_search(wide);
        finds_names_at_every_offset();
    }
    // The mode is process-wide, so it is set back here for the tests that run after this one.
    set_wide_search(WideSearch::Widest);
}

// One-shot OpenSSL digest sized by EVP_MD_get_size, SHA-256 unless another md is given.
ByteVector sha(std::string_view data, const EVP_MD* md = EVP_sha256())
{
    ByteVector out(std::size_t(EVP_MD_get_size(md)));
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &length, md, nullptr);
    return out;
}

// Spans are hashed in the order given, even when reversed or overlapping, and each is clipped to
// the file. With 10 bytes, {0,2,8,100} hashes "ab" then "ij", and {9,MAX,0,1} hashes "j" then "a".
// Spans that lie wholly outside the file or are empty add nothing but still give a digest, that of
// empty input when nothing is left.
TEST(ByteRangeDigestTest, HashesBothSpansCutToTheFile)
{
    const ByteVector file = bytes_of("abcdefghij");
    const struct
    {
        const char* name;
        ByteRange range;
        const char* hashed;
    } kCases[] = {
        {"two spans", {0, 3, 5, 2}, "abcfg"},
        {"spans in reverse order", {5, 2, 0, 3}, "fgabc"},
        {"overlapping spans", {0, 4, 2, 4}, "abcdcdef"},
        {"second span past the end", {0, 2, 8, 100}, "abij"},
        {"huge length", {9, MAX, 0, 1}, "ja"},
        {"offset at the end", {10, 5, 0, 0}, ""},
        {"offsets beyond any file", {MAX, MAX, MAX, 1}, ""},
        {"empty spans", {3, 0, 4, 0}, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string failure;
        const auto digest =
            compute_byte_range_digest(file, c.range, DigestAlgorithm::Sha256, &failure);
        ASSERT_TRUE(digest.has_value()) << failure;
        EXPECT_EQ(*digest, sha(c.hashed));
    }
    const auto sha512 = compute_byte_range_digest(file, {0, 3, 5, 2}, DigestAlgorithm::Sha512);
    ASSERT_TRUE(sha512.has_value());
    EXPECT_EQ(*sha512, sha("abcfg", EVP_sha512()));
    EXPECT_EQ(compute_byte_range_digest(file, {0, 3, 5, 2}), sha("abcfg")) << "SHA-256 by default";
}

// Coverage holds only when the first span is exactly [0, 4) and the second starts at 10 and ends
// at the file's end, past which only space, tab, CR, LF, VT or FF may follow. Any span one byte
// off, a trailing NUL, an appended update, a MAX length or overlapping spans fail.
TEST(SignatureCoverageTest, SpansMustCoverAllButTheHexString)
{
    // "<0102>" lies at offsets 4 to 9; the file is 14 bytes long before its tail.
    const std::string body = "AAAA<0102>BBBB";
    const struct
    {
        const char* name;
        std::string tail;
        ByteRange range;
        bool covers;
    } kCases[] = {
        {"exactly the file", "", {0, 4, 10, 4}, true},
        {"trailing whitespace", " \t\r\n\x0B\x0C", {0, 4, 10, 4}, true},
        {"trailing NUL", std::string(1, '\0'), {0, 4, 10, 4}, false},
        {"appended update", "\n%%EOF", {0, 4, 10, 4}, false},
        {"first span not at 0", "", {1, 3, 10, 4}, false},
        {"first span empty", "", {0, 0, 10, 4}, false},
        {"gap starts early", "", {0, 3, 10, 4}, false},
        {"gap ends late", "", {0, 4, 11, 3}, false},
        {"gap ends early", "", {0, 4, 9, 5}, false},
        {"second span short of the end", "", {0, 4, 10, 3}, false},
        {"second span past the end", "", {0, 4, 10, 5}, false},
        {"huge second span", "", {0, 4, 10, MAX}, false},
        {"overlapping spans", "", {0, 11, 10, 4}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const ByteVector file = bytes_of(body + c.tail);
        EXPECT_EQ(verification::signature_covers_file(file, c.range, 4, 10), c.covers);
    }
}

}  // namespace
