// The analysis job under hostile conditions: paths that name no ordinary file, a file that
// shrinks or is swapped for a pipe, a device or a link loop between the header test and the
// hash, and a machine that really has no memory for the document.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <variant>

#include "analysis_job.h"
#include "analysis_test_support.h"
#include "fixtures.h"
#include "sanitizers.h"
#include "worker.h"

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <string>
#endif

namespace {

using analysis_detail::analyse;
using analysis_detail::RunHooks;
using analysis_detail::to_fs_path;
using analysis_test::kBadHeader;
using analysis_test::kNotRegular;
using analysis_test::one_shot_sha256;
using analysis_test::open_failure;
using fixtures::Sample;

class HostileAnalysisTest : public analysis_test::DocumentFolderTest
{
protected:
    // Runs the whole job as the window does (through Worker::run) and takes its one signal.
    static std::variant<AnalysisResult, QString> run_job(const QString& path)
    {
        Worker worker;
        QSignalSpy done(&worker, &Worker::done);
        QSignalSpy error(&worker, &Worker::error);
        worker.run(path);
        EXPECT_EQ(done.count() + error.count(), 1);
        if (done.count() == 1) return done.at(0).at(0).value<AnalysisResult>();
        if (error.count() == 1) return error.at(0).at(0).toString();
        return QStringLiteral("no signal");
    }
};

TEST_F(HostileAnalysisTest, PathsThatAreNoFileEndInOneError)
{
    struct Case
    {
        const char* what;
        QString path;
        QString message;
    };
    std::vector<Case> cases;
#ifdef Q_OS_LINUX
    for (const char* device : {"/dev/null", "/dev/urandom", "/dev/full"}) {
        if (QFile::exists(QString::fromLatin1(device))) {
            cases.push_back({device, QString::fromLatin1(device), kNotRegular});
        }
    }
    const QString socket_path = docs_.filePath(QStringLiteral("gniazdo.pdf"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socket_path);
    if (fd >= 0 && std::size_t(encoded.size()) < sizeof address.sun_path) {
        std::copy(encoded.begin(), encoded.end(), address.sun_path);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            cases.push_back({"socket", socket_path, kNotRegular});
        }
    }
    const QString to_device = docs_.filePath(QStringLiteral("zero.pdf"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), to_device));
    cases.push_back({"link to /dev/zero", to_device, kNotRegular});
    const QString to_folder = docs_.filePath(QStringLiteral("folder.pdf"));
    ASSERT_TRUE(QFile::link(docs_.path(), to_folder));
    cases.push_back({"link to a folder", to_folder, kNotRegular});
    // Lies about its size (0) and holds text: read like a file, refused by its header.
    cases.push_back({"/proc file", QStringLiteral("/proc/self/status"), kBadHeader});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto outcome = run_job(c.path);
        ASSERT_TRUE(std::holds_alternative<QString>(outcome));
        EXPECT_EQ(std::get<QString>(outcome), c.message);
    }
#ifdef Q_OS_LINUX
    if (fd >= 0) ::close(fd);
#endif
}

// Between the header test and the whole-file digest the file is cut short, emptied, or
// swapped for something that cannot be read to an end. A changed file is described as it is
// after the change, consistently; something that is no longer a file ends in an error, at
// once: nothing waits for a writer or reads without end.
TEST_F(HostileAnalysisTest, FileChangedAfterTheHeaderTest)
{
    const QByteArray genuine = analysis_test::to_qbytes(fixtures::sample(Sample::Genuine));
    const QString trusted = resources_.filePath(QStringLiteral("trust/vermiko.crt"));

    // Changes whose result is still a file: the record is that of the file after the change.
    const struct
    {
        const char* what;
        qsizetype keep;
    } kShrunk[] = {{"cut in the middle of the signature", genuine.size() / 2},
                   {"cut to its header", 8},
                   {"emptied", 0}};
    for (const auto& c : kShrunk) {
        SCOPED_TRACE(c.what);
        const QString path =
            write_sample(QStringLiteral("VK_20250131_142501.pdf"), Sample::Genuine);
        RunHooks hooks;
        hooks.after_header_test = [&] { ASSERT_TRUE(QFile::resize(path, c.keep)); };
        const auto outcome = analyse(path, hooks);
        ASSERT_TRUE(std::holds_alternative<AnalysisResult>(outcome));
        const AnalysisResult& r = std::get<AnalysisResult>(outcome);
        EXPECT_EQ(r.size, c.keep);
        EXPECT_EQ(r.sha256, one_shot_sha256(genuine.left(c.keep)));
        EXPECT_EQ(r.verification,
                  verify_signature_without_password(to_fs_path(path), to_fs_path(trusted)));
        EXPECT_NE(r.verification.error, "");
    }

#ifdef Q_OS_LINUX
    // Swaps whose result is no file of fixed length.
    const struct
    {
        const char* what;
        std::function<void(const QString&)> swap;
        bool loop;
    } kSwapped[] = {
        {"pipe without a writer",
         [](const QString& p) {
             ASSERT_TRUE(QFile::remove(p));
             ASSERT_EQ(mkfifo(QFile::encodeName(p).constData(), 0600), 0);
         },
         false},
        {"link to /dev/zero",
         [](const QString& p) {
             ASSERT_TRUE(QFile::remove(p));
             ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), p));
         },
         false},
        {"symbolic-link loop",
         [](const QString& p) {
             ASSERT_TRUE(QFile::remove(p));
             ASSERT_TRUE(QFile::link(p + QStringLiteral(".b"), p));
             ASSERT_TRUE(QFile::link(p, p + QStringLiteral(".b")));
         },
         true},
    };
    for (const auto& c : kSwapped) {
        SCOPED_TRACE(c.what);
        // The name carries its own time, so nothing asks the file system for one first.
        const QString path =
            write_sample(QStringLiteral("VK_20250131_142501.pdf"), Sample::Genuine);
        RunHooks hooks;
        hooks.after_header_test = [&] { c.swap(path); };
        const auto outcome = analyse(path, hooks);
        ASSERT_TRUE(std::holds_alternative<QString>(outcome));
        EXPECT_EQ(std::get<QString>(outcome), c.loop ? open_failure(path) : kNotRegular);
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".b"));
    }
#endif
}

#if defined(Q_OS_LINUX) && !defined(WERYFIKATOR_SANITIZED)
// The virtual memory this process has mapped now, in bytes (0 when it cannot be told).
quint64 mapped_bytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            quint64 kib = 0;
            status >> kib;
            return kib * 1024;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}
#endif

// A document longer than the memory the process may still take: the verifier's record ends
// with its error, yet the job completes, with the size and the whole-file digest read in
// pieces that fit.
TEST_F(HostileAnalysisTest, DocumentLargerThanTheFreeMemoryEndsInAVerificationError)
{
#if defined(WERYFIKATOR_SANITIZED)
    GTEST_SKIP() << "a real shortage of memory cannot be staged under a sanitizer";
#elif !defined(Q_OS_LINUX)
    GTEST_SKIP() << "needs RLIMIT_AS and /proc";
#else
    // A sparse file of 512 MiB holding only a header on disk.
    const QString path = docs_.filePath(QStringLiteral("VK_20250131_142501.pdf"));
    ASSERT_TRUE(analysis_test::write_bytes(path, "%PDF-1.7\n"));
    constexpr qint64 kSize = qint64{512} << 20;
    ASSERT_TRUE(QFile::resize(path, kSize));

    const quint64 mapped = mapped_bytes();
    ASSERT_GT(mapped, 0u);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit lowered = saved;
    // Room for the digest's thread and its pieces, not for the document.
    lowered.rlim_cur = mapped + (quint64{256} << 20);
    if (setrlimit(RLIMIT_AS, &lowered) != 0) GTEST_SKIP() << "cannot lower RLIMIT_AS";
    const auto outcome = run_job(path);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);

    ASSERT_TRUE(std::holds_alternative<AnalysisResult>(outcome))
        << std::get<QString>(outcome).toStdString();
    const AnalysisResult& r = std::get<AnalysisResult>(outcome);
    VerificationResult expected;
    expected.error = "Nie udało się odczytać pliku: za mało pamięci";
    EXPECT_EQ(r.verification, expected);
    EXPECT_EQ(r.size, kSize);
    EXPECT_EQ(r.sha256, sha256_file(path));
    EXPECT_EQ(r.doc_number, QStringLiteral("VK-20250131-142501"));
#endif
}

}  // namespace
