/*
 * Drives the analysis job the way the window does and checks what comes out of it. run_worker
 * calls Worker::run on the test's own thread and collects the done and error signals with spies.
 * The DocumentFolderTest fixture puts the producer's certificate in a temporary resources folder
 * and makes that folder the base path. Some tests call analyse with RunHooks, whose callbacks
 * change the file at set points of the run: after the header test, or before the size and digest
 * are measured. Any test that calls set_base_path must put the executable's folder back
 * afterwards, because BasePathTest expects that folder.
 */
#include "worker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

#include "analysis_job.h"
#include "analysis_test_support.h"
#include "fixtures.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using analysis_detail::analyse;
using analysis_detail::native_clean_path;
using analysis_detail::RunHooks;
using analysis_detail::to_fs_path;
using analysis_test::kBadHeader;
using analysis_test::kNotFound;
using analysis_test::kNotRegular;
using analysis_test::one_shot_sha256;
using analysis_test::open_failure;
using fixtures::Sample;

// A time taken from the producer's name is a wall time marked UTC with no zone applied, so
// expected values are built the same way; for example, "VK_20250131_142501" gives 14:25:01 on 31
// January 2025.
QDateTime wall(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Keeps both counts, so a run that emits twice or not at all shows in the assertions instead of
// being hidden; the payload is filled only when exactly one signal of its kind came.
struct Outcome
{
    qsizetype done = 0;
    qsizetype errors = 0;
    AnalysisResult result;
    QString message;
};

// Runs one analysis on this thread and collects what the worker emitted.
Outcome run_worker(const QString& path)
{
    // The worker and the spies live on this thread and run is called directly, so every signal has
    // been recorded by the time run returns.
    Worker worker;
    QSignalSpy done(&worker, &Worker::done);
    QSignalSpy error(&worker, &Worker::error);
    worker.run(path);
    Outcome out;
    out.done = done.count();
    out.errors = error.count();
    // Only the first argument of the first emission is used; both signals carry a single value.
    if (out.done == 1) out.result = done.at(0).at(0).value<AnalysisResult>();
    if (out.errors == 1) out.message = error.at(0).at(0).toString();
    return out;
}

class WorkerTest : public analysis_test::DocumentFolderTest
{
protected:
    // Unlike write_sample, takes arbitrary bytes, so headers of any shape and length can be
    // tested.
    QString write_bytes(const QString& name, const QByteArray& bytes)
    {
        const QString path = docs_.filePath(name);
        EXPECT_TRUE(analysis_test::write_bytes(path, bytes));
        return path;
    }
    // Gives the bytes actually on disk, which the expected digests and sizes are computed from.
    static QByteArray read_all(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
};

TEST_F(WorkerTest, GenuineDocumentGivesTheWholeRecord)
{
    // A name in the producer's scheme, so the document number and creation time come from the name
    // and not from the file.
    const QString path = write_sample(QStringLiteral("VK_20250131_142501.pdf"), Sample::Genuine);
    const QByteArray bytes = read_all(path);

    const Outcome out = run_worker(path);
    ASSERT_EQ(out.done, 1);
    EXPECT_EQ(out.errors, 0);
    const AnalysisResult& r = out.result;
    EXPECT_EQ(r.name, QStringLiteral("VK_20250131_142501.pdf"));
    EXPECT_EQ(r.path, QDir::toNativeSeparators(path));
    EXPECT_EQ(r.size, bytes.size());
    // The job's digest must equal an independent one-shot SHA-256 of the same bytes.
    EXPECT_EQ(r.sha256, one_shot_sha256(bytes));
    EXPECT_EQ(r.doc_number, QStringLiteral("VK-20250131-142501"));
    EXPECT_EQ(r.created, wall(2025, 1, 31, 14, 25, 1));

    const VerificationResult& v = r.verification;
    EXPECT_EQ(v.error, "");
    EXPECT_TRUE(v.signature_present);
    EXPECT_EQ(v.signature_cryptographically_valid, true);
    EXPECT_EQ(v.content_intact, true);
    EXPECT_EQ(v.certificate_matches_producer, true);
    EXPECT_EQ(v.certificate_currently_valid, true);
    EXPECT_EQ(v.is_encrypted, true);
    EXPECT_EQ(v.hash_algorithm, "SHA-256");
    EXPECT_EQ(v.sig_mechanism, "RSA");
    EXPECT_EQ(v.key_size_bits, 3072);
    // The verifier's record is handed on unchanged, against the certificate in trust/.
    EXPECT_EQ(v, verify_signature_without_password(
                     to_fs_path(path), to_fs_path(resources_.filePath("trust/vermiko.crt"))));
}

// A document without a valid signature still ends in done; the problem lives in the verification
// record's error and flags.
TEST_F(WorkerTest, SignatureProblemsTravelInsideDone)
{
    // No signature at all: a finished analysis whose verification says so.
    const QString unsigned_path = write_sample(QStringLiteral("bez_podpisu.pdf"), Sample::Unsigned);
    Outcome out = run_worker(unsigned_path);
    ASSERT_EQ(out.done, 1);
    EXPECT_EQ(out.errors, 0);
    EXPECT_EQ(out.result.verification.error, kNotFound);
    EXPECT_FALSE(out.result.verification.signature_present);
    EXPECT_EQ(out.result.doc_number, QStringLiteral("bez_podpisu"));
    // "bez_podpisu" is not in the producer's scheme, so the time comes from the file's
    // modification time and must therefore be valid.
    EXPECT_TRUE(out.result.created.isValid());
    EXPECT_EQ(out.result.sha256, one_shot_sha256(read_all(unsigned_path)));

    // Five bytes of header and nothing else pass the header test.
    out = run_worker(write_bytes(QStringLiteral("naglowek.pdf"), "%PDF-"));
    ASSERT_EQ(out.done, 1);
    EXPECT_EQ(out.result.size, 5);
    EXPECT_EQ(out.result.verification.error, kNotFound);

    // A tampered document is a verdict, not a failure of the job.
    out = run_worker(write_sample(QStringLiteral("VK_20250131_142501.pdf"), Sample::Tampered));
    ASSERT_EQ(out.done, 1);
    EXPECT_EQ(out.errors, 0);
    EXPECT_EQ(out.result.verification.content_intact, false);

    // Without the trusted certificate the verification reports it; the job still succeeds.
    QTemporaryDir empty_resources;
    ASSERT_TRUE(empty_resources.isValid());
    // Points the certificate lookup at a folder with no trust/vermiko.crt; TearDown restores the
    // executable's folder.
    set_base_path(empty_resources.path());
    EXPECT_EQ(trusted_certificate_path(), empty_resources.path() + "/trust/vermiko.crt");
    out = run_worker(write_sample(QStringLiteral("VK_20250131_142501.pdf"), Sample::Genuine));
    ASSERT_EQ(out.done, 1);
    EXPECT_EQ(out.errors, 0);
    // rfind with position 0 is a starts-with test, since the message continues with the library's
    // own detail.
    EXPECT_EQ(out.result.verification.error.rfind("Błąd parsowania/weryfikacji struktury CMS: ", 0),
              0u)
        << out.result.verification.error;
    EXPECT_TRUE(out.result.verification.signature_present);
    // With no certificate to compare against, the producer check is left without a value rather
    // than reported as false.
    EXPECT_FALSE(out.result.verification.certificate_matches_producer.has_value());
}

// Every case here must end in one error signal and no done, with the exact expected text.
TEST_F(WorkerTest, FilesThatCannotBeAnalysedGiveOneError)
{
    struct Case
    {
        const char* what;
        QString path;
        QString message;
    };
    std::vector<Case> cases = {
        {"not a PDF", write_sample("VK_20250131_142501.pdf", Sample::NotPdf), kBadHeader},
        {"byte-order mark first", write_bytes("bom.pdf", "\xEF\xBB\xBF%PDF-1.7\n"), kBadHeader},
        {"whitespace first", write_bytes("spacja.pdf", " %PDF-1.7\n"), kBadHeader},
        {"lower case", write_bytes("male.pdf", "%pdf-1.7\n"), kBadHeader},
        {"three bytes", write_bytes("trzy.pdf", "%PD"), kBadHeader},
        {"four bytes", write_bytes("cztery.pdf", "%PDF"), kBadHeader},
        {"empty", write_bytes("pusty.pdf", ""), kBadHeader},
        {"folder", docs_.path(), kNotRegular},
    };
    const QString missing = docs_.filePath("brak.pdf");
    // The expected text is whatever QFile reports for this path on this system, so the comparison
    // does not depend on locale wording.
    cases.push_back({"missing", missing, open_failure(missing)});
#ifdef Q_OS_UNIX
    // A device and a pipe are refused as not regular files instead of being read forever or
    // waiting for a writer.
    if (QFile::exists("/dev/zero")) cases.push_back({"device", "/dev/zero", kNotRegular});
    const QString fifo = docs_.filePath("kolejka.pdf");
    if (mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0) {
        cases.push_back({"pipe without a writer", fifo, kNotRegular});
    } else {
        ADD_FAILURE() << "mkfifo failed";
    }
    const QString loop_a = docs_.filePath("petla_a.pdf");
    const QString loop_b = docs_.filePath("petla_b.pdf");
    // Two links pointing at each other: opening fails with the system's loop error, which the
    // final check shows differs from "missing".
    ASSERT_TRUE(QFile::link(loop_b, loop_a));
    ASSERT_TRUE(QFile::link(loop_a, loop_b));
    cases.push_back({"symbolic-link loop", loop_a, open_failure(loop_a)});
    const QString dangling = docs_.filePath("wiszacy.pdf");
    ASSERT_TRUE(QFile::link(docs_.filePath("nic.pdf"), dangling));
    cases.push_back({"dangling link", dangling, open_failure(dangling)});
    // The root user ignores permission bits, so the unreadable case is only added for other users.
    if (geteuid() != 0) {
        const QString locked = write_sample("zamkniety.pdf", Sample::Genuine);
        // Leaves only the owner's write permission, so the file exists but cannot be opened for
        // reading.
        ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
        cases.push_back({"no read permission", locked, open_failure(locked)});
    }
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // open_failure returns an empty text when the path does open, so this catches a case set
        // up wrongly.
        ASSERT_FALSE(c.message.isEmpty());
        const Outcome out = run_worker(c.path);
        EXPECT_EQ(out.done, 0);
        EXPECT_EQ(out.errors, 1);
        EXPECT_EQ(out.message, c.message);
    }
#ifdef Q_OS_UNIX
    // The loop and the missing file are told apart by the system's own words.
    EXPECT_NE(open_failure(loop_a), open_failure(missing));
#endif
}

TEST_F(WorkerTest, PathComesBackInNativeFormWithoutResolvingParents)
{
    ASSERT_TRUE(QDir(docs_.path()).mkpath(QStringLiteral("a/b")));
    write_sample(QStringLiteral("a/b/VK_20250131_142501.pdf"), Sample::Genuine);
    // Traced: "//a/./b/..//b/./" becomes "/a/b/../b/": double slashes and "." go, while ".." and
    // the "b" before it stay.
    const QString received =
        docs_.path() + QStringLiteral("//a/./b/..//b/./VK_20250131_142501.pdf");
    const Outcome out = run_worker(received);
    ASSERT_EQ(out.done, 1);
    EXPECT_EQ(out.result.path,
              QDir::toNativeSeparators(docs_.path() + "/a/b/../b/VK_20250131_142501.pdf"));
    EXPECT_EQ(out.result.name, QStringLiteral("VK_20250131_142501.pdf"));
}

// Only separators and "." components are cleaned; ".." stays, and names that merely begin or end
// with dots are left as written.
TEST(NativeCleanPathTest, CollapsesSeparatorsAndDropsDotsOnly)
{
    const struct
    {
        const char* in;
        const char* out;
    } kCases[] = {
        {"/tmp/x.pdf", "/tmp/x.pdf"},
        {"/tmp//x.pdf", "/tmp/x.pdf"},
        {"///tmp///x.pdf", "/tmp/x.pdf"},
        {"/tmp/./x.pdf", "/tmp/x.pdf"},
        {"/tmp/../tmp/x.pdf", "/tmp/../tmp/x.pdf"},
        {"./x.pdf", "x.pdf"},
        {"a/./././b.pdf", "a/b.pdf"},
        {"../x.pdf", "../x.pdf"},
        {".x/..y/x.", ".x/..y/x."},
        {".", "."},
        {"", ""},
#ifdef Q_OS_WIN
        {"C:/Dokumenty//VK.pdf", "C:\\Dokumenty\\VK.pdf"},
        {"C:\\Dokumenty\\.\\VK.pdf", "C:\\Dokumenty\\VK.pdf"},
        {"//serwer/udzial/VK.pdf", "\\\\serwer\\udzial\\VK.pdf"},
#else
        // A backslash is an ordinary character of a name here.
        {"/tmp/a\\b.pdf", "/tmp/a\\b.pdf"},
#endif
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(native_clean_path(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
}

// The file changes while a run is under way. Whatever the verifier read and hashed, the
// record describes the file as it is after verification, as if read only then.
TEST_F(WorkerTest, FileChangedDuringTheRunIsDescribedAsItIsAfterVerification)
{
    const QByteArray genuine = analysis_test::to_qbytes(fixtures::sample(Sample::Genuine));
    QByteArray other = genuine;
    // Flips the lowest bit of one middle byte: same size, different content, so only the digest
    // can tell the two files apart.
    other[other.size() / 2] = char(other[other.size() / 2] ^ 0x01);
    const struct
    {
        const char* what;
        std::function<void(const QString&)> change;
        QByteArray expected;  // the file's content after the change
    } kCases[] = {
        {"unchanged", [](const QString&) {}, genuine},
        {"shrunk", [](const QString& p) { ASSERT_TRUE(QFile::resize(p, 1000)); },
         genuine.left(1000)},
        {"grown",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::Append));
             ASSERT_EQ(f.write("\n%%EOF\n"), 7);
         },
         genuine + "\n%%EOF\n"},
        {"rewritten, same size",
         [&other](const QString& p) {
             // A later write time, as a writer a moment later would leave.
             const auto fs = to_fs_path(p);
             // The write time is pushed 2 seconds later, so the rewrite also shows as a later
             // modification time.
             const auto written = std::filesystem::last_write_time(fs);
             ASSERT_TRUE(analysis_test::write_bytes(p, other));
             std::filesystem::last_write_time(fs, written + std::chrono::seconds(2));
         },
         other},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const QString path = write_bytes(QStringLiteral("VK_20250131_142501.pdf"), genuine);
        RunHooks hooks;
        // before_measure runs after the verifier has read the file and before size and digest are
        // taken, so the verdict describes the genuine bytes while size and digest describe the
        // changed file.
        hooks.before_measure = [&] { c.change(path); };
        const auto outcome = analyse(path, hooks);
        ASSERT_TRUE(std::holds_alternative<AnalysisResult>(outcome));
        const AnalysisResult& r = std::get<AnalysisResult>(outcome);
        EXPECT_EQ(r.size, c.expected.size());
        EXPECT_EQ(r.sha256, one_shot_sha256(c.expected));
        // The verifier saw the genuine document.
        EXPECT_EQ(r.verification.error, "");
        EXPECT_EQ(r.verification.content_intact, true);
    }
}

TEST_F(WorkerTest, FileThatVanishesMidwayEndsInItsError)
{
    const struct
    {
        const char* what;
        const char* name;
        // True puts the removal in after_header_test and false in before_measure, so the same
        // removal is tried at both points.
        bool after_header;
    } kCases[] = {
        {"after verification", "VK_20250131_142501.pdf", false},
        {"before the name is read, time from the file", "dokument.pdf", true},
        {"before verification, time from the name", "VK_20250131_142501.pdf", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const QString path = write_sample(QString::fromLatin1(c.name), Sample::Genuine);
        const auto remove = [&path] { ASSERT_TRUE(QFile::remove(path)); };
        RunHooks hooks;
        (c.after_header ? hooks.after_header_test : hooks.before_measure) = remove;
        const auto outcome = analyse(path, hooks);
        ASSERT_TRUE(std::holds_alternative<QString>(outcome));
        // The job reports the system's text for opening a missing file, whichever step first found
        // it gone.
        EXPECT_EQ(std::get<QString>(outcome), open_failure(path));
    }

    // Replaced by a folder after verification: refused like any folder.
    const QString path = write_sample(QStringLiteral("VK_20250131_142501.pdf"), Sample::Genuine);
    RunHooks hooks;
    // The path still exists but is now a folder, so the measuring step must refuse it rather than
    // fail to open it.
    hooks.before_measure = [&path] {
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QDir().mkdir(path));
    };
    const auto outcome = analyse(path, hooks);
    ASSERT_TRUE(std::holds_alternative<QString>(outcome));
    EXPECT_EQ(std::get<QString>(outcome), kNotRegular);
}

// As the window runs it: a worker thread, signals queued to the GUI thread, and the thread's
// event loop ended by either signal. Counted where they arrive, on this thread.
TEST_F(WorkerTest, RunsOnAWorkerThreadAndDeliversToTheMainThread)
{
    const QString genuine = write_sample(QStringLiteral("VK_20250131_142501.pdf"), Sample::Genuine);
    const QString missing = docs_.filePath(QStringLiteral("brak.pdf"));
    for (const QString& path : {genuine, missing}) {
        SCOPED_TRACE(path.toStdString());
        QThread thread;
        auto worker = std::make_unique<Worker>();
        // After the move, the started signal's lambda, whose context object is the worker, runs
        // run on the new thread; run_thread records where it actually ran.
        worker->moveToThread(&thread);
        // Because the receiver lives on the main thread, the worker's signals reach these lambdas
        // as queued events on the main thread.
        QObject receiver;  // lives on this, the main thread
        QThread* run_thread = nullptr;
        int done_count = 0;
        int error_count = 0;
        bool delivered_here = true;
        AnalysisResult received;
        QString message;
        QObject::connect(&thread, &QThread::started, worker.get(), [&] {
            run_thread = QThread::currentThread();
            worker->run(path);
        });
        QObject::connect(worker.get(), &Worker::done, &receiver, [&](const AnalysisResult& r) {
            delivered_here = delivered_here && QThread::currentThread() == receiver.thread();
            ++done_count;
            received = r;
        });
        QObject::connect(worker.get(), &Worker::error, &receiver, [&](const QString& m) {
            delivered_here = delivered_here && QThread::currentThread() == receiver.thread();
            ++error_count;
            message = m;
        });
        // Either signal ends the thread's event loop; without these connections the thread would
        // never finish and the wait would time out after 60 seconds.
        QObject::connect(worker.get(), &Worker::done, &thread, &QThread::quit);
        QObject::connect(worker.get(), &Worker::error, &thread, &QThread::quit);

        thread.start();
        // qWaitFor keeps processing main-thread events while it waits, so most queued deliveries
        // arrive during the wait itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return thread.isFinished(); }, 60'000));
        ASSERT_TRUE(thread.wait(10'000));
        // Delivers events posted just before the thread finished, so the counts below are final.
        QCoreApplication::processEvents();  // anything still queued for `receiver`

        EXPECT_EQ(run_thread, &thread);
        EXPECT_TRUE(delivered_here);
        if (path == genuine) {
            EXPECT_EQ(done_count, 1);
            EXPECT_EQ(error_count, 0);
            EXPECT_EQ(received.sha256, one_shot_sha256(read_all(genuine)));
            EXPECT_EQ(received.doc_number, QStringLiteral("VK-20250131-142501"));
            EXPECT_EQ(received.verification.error, "");
        } else {
            EXPECT_EQ(done_count, 0);
            EXPECT_EQ(error_count, 1);
            EXPECT_EQ(message, open_failure(missing));
        }
    }
}

TEST(BasePathTest, DefaultsToTheExecutablesFolderAndCanBeReplaced)
{
    // Every test that replaces the folder puts the executable's folder back afterwards.
    EXPECT_EQ(base_path(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(trusted_certificate_path(),
              QCoreApplication::applicationDirPath() + QStringLiteral("/trust/vermiko.crt"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    set_base_path(dir.path());
    // Read from another thread, as the job does.
    QString seen;
    // The job reads the base path on its own thread, so the new folder must be seen from a thread
    // other than the one that set it.
    std::thread reader([&seen] { seen = trusted_certificate_path(); });
    reader.join();
    EXPECT_EQ(seen, dir.path() + QStringLiteral("/trust/vermiko.crt"));
    // Restored here as well, since this test does not use the fixture and its TearDown.
    set_base_path(QCoreApplication::applicationDirPath());
    EXPECT_EQ(base_path(), QCoreApplication::applicationDirPath());
}

}  // namespace
