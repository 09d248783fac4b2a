// The verifier's own knobs on real signed files: a memory limit standing in for a machine that
// is short of memory, and reading the document in pieces of any size.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>

#include "fixtures.h"
#include "temp_dir.h"
#include "verifier_options.h"
#include "weryfikacja_bez_hasla.h"

namespace {

using fixtures::Sample;

class VerifierOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override { fixtures::install_producer_certificate(dir.path()); }

    std::filesystem::path write(Sample sample, const char* name)
    {
        const auto path = dir / name;
        fixtures::write_file(path, fixtures::sample(sample));
        return path;
    }

    fixtures::TempDir dir;
    std::filesystem::path trusted = dir / "trust" / "vermiko.crt";
    std::chrono::sys_seconds now =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
};

TEST_F(VerifierOptionsTest, DocumentBeyondTheMemoryLimitGivesAReadError)
{
    const auto path = write(Sample::Genuine, "genuine.pdf");
    const auto size = std::filesystem::file_size(path);

    verification::VerifierOptions options;
    options.max_document_size = size - 1;
    VerificationResult expected;
    expected.error = "Nie udało się odczytać pliku: za mało pamięci";
    EXPECT_EQ(verification::verify_signature_without_password(path, trusted, now, options),
              expected);

    // Exactly at the limit the document is read and verified as usual.
    options.max_document_size = size;
    const VerificationResult at_limit =
        verification::verify_signature_without_password(path, trusted, now, options);
    EXPECT_TRUE(at_limit.error.empty()) << at_limit.error;
    EXPECT_EQ(at_limit, verify_signature_without_password(path, trusted, now));
    EXPECT_EQ(at_limit.content_intact, true);
    EXPECT_EQ(at_limit.signature_covers_file, true);
}

TEST_F(VerifierOptionsTest, ReadingInPiecesOfAnySizeGivesTheSameRecord)
{
    const struct
    {
        Sample sample;
        const char* name;
    } kSamples[] = {
        {Sample::Genuine, "genuine.pdf"},   {Sample::Appended, "appended.pdf"},
        {Sample::Tampered, "tampered.pdf"}, {Sample::GenuineUnencrypted, "unencrypted.pdf"},
        {Sample::Unsigned, "unsigned.pdf"},
    };
    for (const auto& s : kSamples) {
        SCOPED_TRACE(s.name);
        const auto path = write(s.sample, s.name);
        const VerificationResult whole = verify_signature_without_password(path, trusted, now);
        for (const std::size_t piece : {1, 2, 7, 63, 64, 65, 1000, 4096, 1 << 16}) {
            SCOPED_TRACE(piece);
            verification::VerifierOptions options;
            options.read_piece = piece;
            EXPECT_EQ(verification::verify_signature_without_password(path, trusted, now, options),
                      whole);
        }
    }
}

}  // namespace
