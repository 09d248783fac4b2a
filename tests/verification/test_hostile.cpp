// The verifier under hostile conditions: paths that name no ordinary file (devices, pipes,
// sockets, link loops), for the document and for the trusted certificate; a machine that
// really has no memory for the document; a file rewritten while it is being read; and many
// verifications at once on several threads.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "sanitizers.h"
#include "temp_dir.h"
#include "verifier_options.h"
#include "weryfikacja_bez_hasla.h"

#ifdef __unix__
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using fixtures::Sample;

const std::string kReadError = "Nie udało się odczytać pliku: ";
const std::string kCmsError = "Błąd parsowania/weryfikacji struktury CMS: ";

class HostileVerifierTest : public ::testing::Test
{
protected:
    void SetUp() override { fixtures::install_producer_certificate(dir.path()); }

    fs::path write(Sample sample, const char* name)
    {
        const auto path = dir / name;
        fixtures::write_file(path, fixtures::sample(sample));
        return path;
    }

    fixtures::TempDir dir;
    fs::path trusted = dir / "trust" / "vermiko.crt";
    std::chrono::sys_seconds now =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
};

// Things that exist, or seem to, but are no file of fixed length to read to its end.
struct OddPath
{
    std::string what;
    fs::path path;
};

std::vector<OddPath> odd_paths(const fs::path& dir)
{
    std::vector<OddPath> paths;
    fs::create_directories(dir / "folder.pdf");
    paths.push_back({"folder", dir / "folder.pdf"});
#ifdef __unix__
    for (const char* device : {"/dev/null", "/dev/zero", "/dev/urandom", "/dev/full"}) {
        if (fs::exists(device)) paths.push_back({device, device});
    }
    const auto fifo = dir / "pipe.pdf";
    if (mkfifo(fifo.c_str(), 0600) == 0) paths.push_back({"pipe without a writer", fifo});
    const auto socket_path = dir / "socket.pdf";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd >= 0 && socket_path.native().size() < sizeof address.sun_path) {
        socket_path.native().copy(address.sun_path, socket_path.native().size());
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            paths.push_back({"socket", socket_path});
        }
    }
    if (fd >= 0) ::close(fd);
    fs::create_symlink(dir / "loop_b.pdf", dir / "loop_a.pdf");
    fs::create_symlink(dir / "loop_a.pdf", dir / "loop_b.pdf");
    paths.push_back({"symbolic-link loop", dir / "loop_a.pdf"});
    fs::create_symlink("/dev/zero", dir / "zero.pdf");
    paths.push_back({"link to /dev/zero", dir / "zero.pdf"});
    fs::create_symlink(dir, dir / "parent.pdf");
    paths.push_back({"link to a folder", dir / "parent.pdf"});
#endif
    return paths;
}

TEST_F(HostileVerifierTest, DocumentThatIsNoFileGivesOnlyAReadError)
{
    for (const OddPath& odd : odd_paths(dir / "odd")) {
        SCOPED_TRACE(odd.what);
        // Nothing here may wait for a writer or read without end: the call returns.
        VerificationResult result = verify_signature_without_password(odd.path, trusted, now);
        EXPECT_EQ(result.error.rfind(kReadError, 0), 0u) << result.error;
        EXPECT_GT(result.error.size(), kReadError.size()) << "no description";
        result.error.clear();
        EXPECT_EQ(result, VerificationResult{}) << "fields set beside the read error";
    }
}

TEST_F(HostileVerifierTest, TrustedCertificateThatIsNoFileGivesTheCmsError)
{
    const auto document = write(Sample::Genuine, "genuine.pdf");
    const VerificationResult genuine = verify_signature_without_password(document, trusted, now);
    ASSERT_EQ(genuine.error, "");
    for (const OddPath& odd : odd_paths(dir / "odd")) {
        SCOPED_TRACE(odd.what);
        const VerificationResult result =
            verify_signature_without_password(document, odd.path, now);
        EXPECT_EQ(result.error.rfind(kCmsError, 0), 0u) << result.error;
        // What the steps before the trusted certificate found stays; nothing after it is set.
        EXPECT_TRUE(result.signature_present);
        EXPECT_EQ(result.is_encrypted, genuine.is_encrypted);
        EXPECT_EQ(result.signature_covers_file, genuine.signature_covers_file);
        EXPECT_FALSE(result.certificate_matches_producer.has_value());
        EXPECT_FALSE(result.certificate_currently_valid.has_value());
        EXPECT_FALSE(result.content_intact.has_value());
        EXPECT_FALSE(result.signature_cryptographically_valid.has_value());
    }
}

#if defined(__linux__) && !defined(WERYFIKATOR_SANITIZED)
// The virtual memory this process has mapped now, in bytes (0 when it cannot be told).
std::uint64_t mapped_bytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            std::uint64_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// Lowers the soft limit of the address space for its scope.
class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit(std::uint64_t bytes)
    {
        getrlimit(RLIMIT_AS, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~AddressSpaceLimit()
    {
        if (active_) setrlimit(RLIMIT_AS, &saved_);
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;
    bool active() const { return active_; }

private:
    rlimit saved_{};
    bool active_ = false;
};
#endif

// Not the simulated limit of VerifierOptions: the allocation of the document's buffer really
// fails, as on a machine with less free memory than the document is long.
TEST_F(HostileVerifierTest, DocumentLargerThanTheFreeMemoryGivesAnErrorRecord)
{
#if defined(WERYFIKATOR_SANITIZED)
    GTEST_SKIP() << "a real shortage of memory cannot be staged under a sanitizer";
#elif !defined(__linux__)
    GTEST_SKIP() << "needs RLIMIT_AS and /proc";
#else
    // A sparse file: one gibibyte long, holding only its header on disk.
    const auto huge = dir / "huge.pdf";
    {
        std::ofstream out(huge, std::ios::binary);
        out << "%PDF-1.7\n";
    }
    fs::resize_file(huge, std::uintmax_t{1} << 30);
    const std::uint64_t mapped = mapped_bytes();
    ASSERT_GT(mapped, 0u);

    VerificationResult result;
    {
        const AddressSpaceLimit limit(mapped + (std::uint64_t{256} << 20));
        if (!limit.active()) GTEST_SKIP() << "cannot lower RLIMIT_AS";
        result = verify_signature_without_password(huge, trusted, now);
    }
    VerificationResult expected;
    expected.error = kReadError + "za mało pamięci";
    EXPECT_EQ(result, expected);

    // Nothing is left behind: the next document verifies as usual.
    const VerificationResult genuine =
        verify_signature_without_password(write(Sample::Genuine, "genuine.pdf"), trusted, now);
    EXPECT_EQ(genuine.error, "");
    EXPECT_EQ(genuine.content_intact, true);
#endif
}

// A writer cuts the document short and writes it back while it is verified in small pieces,
// so that reads fall between two of its writes and the file shrinks under the reader. Whatever
// was read, each record keeps the verifier's promises.
TEST_F(HostileVerifierTest, DocumentRewrittenWhileReadGivesConsistentRecords)
{
    const fixtures::Bytes genuine = fixtures::sample(Sample::Genuine);
    const auto path = dir / "changing.pdf";
    fixtures::write_file(path, genuine);

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        std::size_t cut = 1;
        while (!stop.load()) {
            std::error_code ec;
            fs::resize_file(path, cut % genuine.size(), ec);
            std::this_thread::yield();
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(genuine.data()),
                      std::streamsize(genuine.size()));
            out.close();
            cut = cut * 7 + 13;
        }
    });

    verification::VerifierOptions options;
    options.read_piece = 64;
    int whole_reads = 0;
    for (int i = 0; i < 300; ++i) {
        const VerificationResult r =
            verification::verify_signature_without_password(path, trusted, now, options);
        SCOPED_TRACE(r.error);
        if (!r.signature_present) {
            ASSERT_FALSE(r.error.empty());
        }
        if (r.error.empty()) {
            ASSERT_TRUE(r.signature_cryptographically_valid && r.content_intact &&
                        r.certificate_matches_producer && r.certificate_currently_valid &&
                        r.is_encrypted && r.signature_covers_file);
            // Every read is some prefix of the genuine file: intact signed spans mean that
            // the whole file was read, so it is also covered whole and fully genuine.
            if (*r.content_intact) {
                ASSERT_EQ(*r.signature_covers_file, true);
                ASSERT_EQ(*r.signature_cryptographically_valid, true);
                ASSERT_EQ(*r.certificate_matches_producer, true);
                ++whole_reads;
            }
        }
    }
    stop = true;
    writer.join();
    RecordProperty("whole_reads", whole_reads);
}

// The verifier may run on several threads at once: every thread gets the record that a
// lone call gives, for every kind of document.
TEST_F(HostileVerifierTest, ManyVerificationsAtOnceGiveTheRecordsOfSingleCalls)
{
    const std::vector<fs::path> documents = {
        write(Sample::Genuine, "genuine.pdf"),      write(Sample::Tampered, "tampered.pdf"),
        write(Sample::OtherIssuer, "other.pdf"),    write(Sample::Expired, "expired.pdf"),
        write(Sample::BadSignature, "bad_sig.pdf"), write(Sample::Unsigned, "unsigned.pdf"),
        write(Sample::NotPdf, "not_pdf.pdf"),       dir / "missing.pdf",
    };
    std::vector<VerificationResult> expected;
    for (const auto& document : documents) {
        expected.push_back(verify_signature_without_password(document, trusted, now));
    }

    constexpr int kThreads = 8;
    constexpr int kRounds = 6;
    std::vector<std::vector<VerificationResult>> got(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                for (std::size_t d = 0; d < documents.size(); ++d) {
                    // Each thread walks the documents from another starting point.
                    const std::size_t i = (d + std::size_t(t)) % documents.size();
                    got[t].push_back(verify_signature_without_password(documents[i], trusted, now));
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(got[t].size(), kRounds * documents.size());
        for (std::size_t k = 0; k < got[t].size(); ++k) {
            const std::size_t i = (k % documents.size() + std::size_t(t)) % documents.size();
            SCOPED_TRACE(documents[i].filename().string());
            EXPECT_EQ(got[t][k], expected[i]);
        }
    }
}

}  // namespace
