// The verifier's own knobs on real signed files: a memory limit standing in for a machine that
// is short of memory, and reading the document in pieces of any size.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "temp_dir.h"
#include "verifier_options.h"
#include "weryfikacja_bez_hasla.h"

namespace {

using fixtures::Sample;

// Each test gets a fresh TempDir with the producer certificate installed by SetUp before the test
// body runs, so `trusted` names the verifier's trust file inside that directory.
class VerifierOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override { fixtures::install_producer_certificate(dir.path()); }

    // Writes the fixture bytes of `sample` under the test's directory as `name` and returns the
    // full path, so a test can verify it or measure its size.
    std::filesystem::path write(Sample sample, const char* name)
    {
        const auto path = dir / name;
        fixtures::write_file(path, fixtures::sample(sample));
        return path;
    }

    fixtures::TempDir dir;
    // Members are initialised in declaration order, so `dir` already exists when this path is
    // built from it; moving this field above `dir` would read an unconstructed object.
    std::filesystem::path trusted = dir / "trust" / "vermiko.crt";
    // Taken once per test and floored to whole seconds, so every verification in a test uses the
    // same instant and records made at different moments still compare equal.
    std::chrono::sys_seconds now =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
};

// The limit is checked against the file's size in bytes: one byte short must fail with the
// out-of-memory read error, and exactly the size must pass untouched.
TEST_F(VerifierOptionsTest, DocumentBeyondTheMemoryLimitGivesAReadError)
{
    const auto path = write(Sample::Genuine, "genuine.pdf");
    const auto size = std::filesystem::file_size(path);

    verification::VerifierOptions options;
    // For example, a 50000-byte file with a limit of 49999 is refused before any signature check,
    // so only `error` is set and every other field keeps its default.
    options.max_document_size = size - 1;
    VerificationResult expected;
    expected.error = "Nie udało się odczytać pliku: za mało pamięci";
    EXPECT_EQ(verification::verify_signature_without_password(path, trusted, now, options),
              expected);
    // Also when a helper thread was already waiting to hash it.
    options.threaded_hashing_from = 0;
    EXPECT_EQ(verification::verify_signature_without_password(path, trusted, now, options),
              expected);

    // Exactly at the limit the document is read and verified as usual.
    options.max_document_size = size;
    // At the limit the record must match the one made with default options, so the limit alone
    // cannot change any verdict field.
    const VerificationResult at_limit =
        verification::verify_signature_without_password(path, trusted, now, options);
    EXPECT_TRUE(at_limit.error.empty()) << at_limit.error;
    EXPECT_EQ(at_limit, verify_signature_without_password(path, trusted, now));
    EXPECT_EQ(at_limit.content_intact, true);
    EXPECT_EQ(at_limit.signature_covers_file, true);
}

// Every sample, including tampered, appended and unsigned ones, must give exactly the record of a
// default whole-file read, whatever size the file is read in.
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
        // The reference record for this sample, made with default options, against which every
        // piece size is compared.
        const VerificationResult whole = verify_signature_without_password(path, trusted, now);
        // The sizes cover single bytes, a small odd size, both neighbours of 64, and pieces larger
        // than the smaller samples. A piece of 1 forces every boundary inside the file to be
        // crossed.
        for (const std::size_t piece : {1, 2, 7, 63, 64, 65, 1000, 4096, 1 << 16}) {
            SCOPED_TRACE(piece);
            verification::VerifierOptions options;
            options.read_piece = piece;
            EXPECT_EQ(verification::verify_signature_without_password(path, trusted, now, options),
                      whole);
        }
    }
}

// More verifications at once than there are helper threads: those without one hash on their
// own thread, and every record is the one a verification alone gives.
TEST_F(VerifierOptionsTest, VerificationsAtOnceGiveTheRecordsOfVerificationsAlone)
{
    // Four samples with different outcomes, so a record from one verification leaking into another
    // thread's result would show up as a mismatch.
    const Sample samples[] = {Sample::Genuine, Sample::Tampered, Sample::Appended,
                              Sample::BadSignature};
    std::vector<std::filesystem::path> paths;
    std::vector<VerificationResult> alone;
    for (const Sample sample : samples) {
        // The name is taken from the vector's size before the push, giving sample0.pdf to
        // sample3.pdf in the same order as `alone`.
        paths.push_back(write(sample, ("sample" + std::to_string(paths.size()) + ".pdf").c_str()));
        alone.push_back(verify_signature_without_password(paths.back(), trusted, now));
    }
    verification::VerifierOptions options;
    // Zero makes even the smallest document eligible for threaded hashing, and 4096-byte pieces
    // make each verification read in several steps, so concurrent runs overlap while hashing.
    options.threaded_hashing_from = 0;
    options.read_piece = 4096;
    constexpr int kThreads = 8;
    // One result vector per thread, and each thread appends only to its own, so the vectors need
    // no lock.
    std::vector<std::vector<VerificationResult>> seen(kThreads);
    {
        // The inner block makes each jthread join in its destructor before the checks below read
        // `seen`.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < 5; ++round) {
                    for (const auto& path : paths) {
                        seen[std::size_t(t)].push_back(
                            verification::verify_signature_without_password(path, trusted, now,
                                                                            options));
                    }
                }
            });
        }
    }
    for (int t = 0; t < kThreads; ++t) {
        // ASSERT stops this test on a wrong count before the loop below could index past the end.
        // Eight threads each make 5 rounds over 4 paths, giving 20 records each.
        ASSERT_EQ(seen[std::size_t(t)].size(), 5 * paths.size());
        for (std::size_t i = 0; i < seen[std::size_t(t)].size(); ++i) {
            // Each round walks `paths` in order, so record i belongs to sample i modulo the count.
            // For example, record 6 with four paths is compared to alone[2].
            EXPECT_EQ(seen[std::size_t(t)][i], alone[i % paths.size()])
                << "thread " << t << ", " << i;
        }
    }
}

}  // namespace
