// The first span's digest is begun while the document is read, piece by piece, possibly on a
// helper thread. Whatever the byte range turns out to be, the record must be the
// one that hashing the spans afterwards gives: read in one piece (nothing hashed early) and in
// small pieces (much hashed early). The whole document's digest, made from the same reading,
// must be the plain SHA-256 of the file.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "fixture_builder.h"
#include "fixtures.h"
#include "temp_dir.h"
#include "verifier_options.h"
#include "weryfikacja_bez_hasla.h"

namespace {

using namespace fixtures;
using Range = std::array<std::uint64_t, 4>;
using Override = std::function<Range(const Range&, std::size_t)>;

class EarlyDigestTest : public ::testing::Test
{
protected:
    void SetUp() override { install_producer_certificate(dir.path()); }

    // A producer's document with a stream of `filler` bytes before its signature, so that
    // small pieces hash a good part of the first span before the signature is found.
    static PdfOptions options(std::size_t filler, Override range = {},
                              std::string decoy = std::string())
    {
        PdfOptions o;
        o.user_password = USER_PASSWORD;
        o.cms.signing_time = default_signing_time();
        std::string stream = "<< /Length " + std::to_string(filler) + " >>\nstream\n";
        for (std::size_t i = 0; i < filler; ++i) stream.push_back(char('a' + i % 23));
        stream += "\nendstream";
        if (!decoy.empty()) o.objects_before_signature.push_back(std::move(decoy));
        o.objects_before_signature.push_back(std::move(stream));
        o.byte_range_override = std::move(range);
        return o;
    }

    // Where the pieces are hashed: as they are read, on a helper thread, or on a helper
    // thread that the reading may not run ahead of by more than a few bytes (so that it
    // waits for the hashing after nearly every piece).
    enum class Hashing { AsRead, OnHelper, OnHelperHeldBack };
    static constexpr Hashing EVERY_HASHING[] = {Hashing::AsRead, Hashing::OnHelper,
                                                Hashing::OnHelperHeldBack};

    // Verifies with the document read in pieces of `piece` bytes and hashed as `hashing`
    // says, and checks the whole document's digest made on the way.
    VerificationResult verify(const Bytes& document, std::size_t piece,
                              Hashing hashing = Hashing::AsRead)
    {
        const auto path = dir / "document.pdf";
        write_file(path, document);
        verification::VerifierOptions o;
        o.read_piece = piece;
        o.threaded_hashing_from = hashing == Hashing::AsRead ? UINT64_MAX : 0;
        if (hashing == Hashing::OnHelperHeldBack) o.reading_lead = 100;
        std::optional<DocumentDigest> digest;
        VerificationResult result = verification::verify_signature_without_password(
            path, dir / "trust" / "vermiko.crt", now, o, &digest);
        EXPECT_TRUE(digest.has_value());
        if (digest) {
            EXPECT_EQ(digest->size, document.size());
            EXPECT_EQ(digest->sha256, sha256(document));
        }
        return result;
    }

    static std::array<std::uint8_t, 32> sha256(const Bytes& bytes)
    {
        std::array<std::uint8_t, 32> out{};
        EVP_Digest(bytes.data(), bytes.size(), out.data(), nullptr, EVP_sha256(), nullptr);
        return out;
    }

    TempDir dir;
    std::chrono::sys_seconds now =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
};

TEST_F(EarlyDigestTest, RecordDoesNotDependOnWhatWasHashedWhileReading)
{
    const SignedPdf genuine = make_pdf(options(40000));
    Bytes changed_early = genuine.bytes;
    changed_early[1000] ^= 0x01;  // in the filler: hashed while reading
    Bytes changed_late = genuine.bytes;
    changed_late[genuine.byte_range_begin - 6] ^= 0x01;  // in the signature dictionary
    Bytes changed_after = genuine.bytes;
    changed_after[genuine.hex_end + 2] ^= 0x01;  // in the second span

    const struct
    {
        const char* name;
        Bytes document;
        bool intact;
    } cases[] = {
        {"genuine", genuine.bytes, true},
        {"byte changed early in the first span", changed_early, false},
        {"byte changed in the signature dictionary", changed_late, false},
        {"byte changed in the second span", changed_after, false},
        {"first span not starting at 0",
         make_pdf(options(40000, [](const Range& r, std::size_t) {
             return Range{1, r[1] - 1, r[2], r[3]};
         })).bytes,
         true},
        {"first span ending early in the filler",
         make_pdf(options(40000, [](const Range& r, std::size_t) {
             return Range{0, 3000, r[2], r[3]};
         })).bytes,
         true},
        {"first span empty", make_pdf(options(40000, [](const Range& r, std::size_t) {
                                 return Range{0, 0, r[2], r[3]};
                             })).bytes,
         true},
        {"spans swapped", make_pdf(options(40000, [](const Range& r, std::size_t) {
                              return Range{r[2], r[3], 0, r[1]};
                          })).bytes,
         true},
        // Signed before the signature value was written into the hex string it covers.
        {"first span over the hex string",
         make_pdf(options(40000, [](const Range& r, std::size_t length) {
             return Range{0, length, r[2], r[3]};
         })).bytes,
         false},
        {"a hex string before the filler",
         make_pdf(options(40000, {}, "<< /Contents <00> /Note (not the signature) >>")).bytes,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One piece: the signature is found before anything is hashed early.
        const VerificationResult whole = verify(c.document, c.document.size() + 1);
        EXPECT_EQ(whole.content_intact, c.intact) << whole.error;
        for (const Hashing hashing : EVERY_HASHING) {
            for (const std::size_t piece : {1, 64, 4096, 10000}) {
                SCOPED_TRACE(testing::Message()
                             << "piece " << piece << " hashing " << int(hashing));
                EXPECT_EQ(verify(c.document, piece, hashing), whole);
            }
        }
    }
}

// The whole document's digest: made for documents without any signature and for empty
// ones, missing only when the document cannot be read.
TEST_F(EarlyDigestTest, WholeDocumentDigestComesFromEveryReading)
{
    const Bytes unsigned_document = sample(Sample::Unsigned);
    const Bytes not_a_pdf = {'h', 'e', 'l', 'l', 'o'};
    for (const Hashing hashing : EVERY_HASHING) {
        SCOPED_TRACE(int(hashing));
        for (const Bytes* document : {&unsigned_document, &not_a_pdf}) {
            EXPECT_FALSE(verify(*document, 7, hashing).signature_present);
        }
        EXPECT_FALSE(verify(Bytes{}, 7, hashing).signature_present);
    }

    std::optional<DocumentDigest> digest = DocumentDigest{};
    const VerificationResult missing = verify_signature_without_password(
        dir / "missing.pdf", dir / "trust" / "vermiko.crt", &digest);
    EXPECT_FALSE(missing.error.empty());
    EXPECT_FALSE(digest.has_value());
}

}  // namespace
