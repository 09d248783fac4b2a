// The window under hostile conditions: a hundred verifications started while earlier ones
// still run, documents that are no file (a folder, devices, a link loop), and a document
// longer than the memory the process may still take. After each, the window keeps working.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <memory>

#include "sanitizers.h"
#include "ui_test_registry.h"
#include "verify_page_support.h"
#include "window.h"
#include "worker.h"

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#endif

using fixtures::Sample;
using namespace verify_support;

namespace {

#ifdef Q_OS_LINUX
// A number from /proc/self/status ("Threads:", "VmSize:" in KiB), or -1.
long long proc_status(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == key) {
            long long value = -1;
            status >> value;
            return value;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}
#endif

#ifdef Q_OS_LINUX
// A small tmpfs over `folder` for the scope (root only; `mounted()` says).
class SmallFileSystem
{
public:
    explicit SmallFileSystem(const QString& folder) : folder_(QFile::encodeName(folder))
    {
        mounted_ = ::mount("tmpfs", folder_.constData(), "tmpfs", 0, "size=256k") == 0;
        if (!mounted_) why_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallFileSystem()
    {
        if (mounted_) ::umount2(folder_.constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    QString why() const { return why_; }
    bool make_read_only()
    {
        return ::mount(nullptr, folder_.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    // Fills the file system to its last byte.
    bool fill_up()
    {
        QFile filler(QFile::decodeName(folder_) + QStringLiteral("/wypelniacz"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        while (filler.write("x", 1) == 1) {
        }
        return true;
    }

private:
    QByteArray folder_;
    bool mounted_ = false;
    QString why_;
};
#endif

// The window's final verdict: its title on the result card.
bool shows(const Window& window, const QString& text)
{
    return result_texts(window).contains(text);
}

}  // namespace

class HostileWindowTest : public QObject, private WindowFixture
{
    Q_OBJECT

    // A genuine document verified from start to end, as a sign that the window still works.
    void verify_genuine_again(const QString& name)
    {
        const QString genuine = env->write(Sample::Genuine, name);
        QVERIFY(verify_and_wait(*window, genuine));
        QCOMPARE(window->last_result->name, name);
        QVERIFY(shows(*window, QStringLiteral("DOKUMENT POPRAWNY")));
        QVERIFY(window->export_btn->isEnabled());
    }

private slots:
    void init() { set_up(); }
    void cleanup() { tear_down(); }

    // Verifications started faster than they end, some while events are processed and
    // earlier ones finish, of documents that end in every way. None crashes, every thread
    // and worker goes away, and what the window shows last is the newest document.
    void hundred_verifications_in_quick_succession()
    {
        Window& w = *window;
        const QStringList paths = {
            env->write(Sample::Genuine, QStringLiteral("poprawny.pdf")),
            env->write(Sample::Tampered, QStringLiteral("zmieniony.pdf")),
            env->write(Sample::NotPdf, QStringLiteral("nie_pdf.pdf")),
            env->write(Sample::OtherIssuer, QStringLiteral("inny.pdf")),
            env->documents() + QStringLiteral("/brak.pdf"),
            env->documents(),
        };
        const QString newest = env->write(Sample::Expired, QStringLiteral("najnowszy.pdf"));
#ifdef Q_OS_LINUX
        const long long threads_before = proc_status("Threads:");
#endif
        // What the window showed at each end of a verification, in order.
        QStringList shown;
        connect(&w, &Window::verification_finished, this,
                [&] { shown << (w.last_result ? w.last_result->name : QStringLiteral("(błąd)")); });

        QList<QPointer<Worker>> workers;
        for (int i = 0; i < 99; ++i) {
            w.verify(paths[i % paths.size()]);
            workers << w.worker;
            // Now and then earlier verifications end while later ones start.
            if (i % 10 == 9) QTest::qWait(5);
        }
        w.verify(newest);
        workers << w.worker;
        QCOMPARE(workers.size(), 100);

        QTRY_VERIFY_WITH_TIMEOUT(w.findChildren<QThread*>().isEmpty(), 120000);
        QCoreApplication::processEvents();
        settle();
        for (const QPointer<Worker>& worker : std::as_const(workers)) QVERIFY(worker.isNull());
        QVERIFY(w.thread.isNull());
#ifdef Q_OS_LINUX
        QTRY_COMPARE_WITH_TIMEOUT(proc_status("Threads:"), threads_before, 10000);
#endif

        // The page shows a result over a few turns of the event loop; the signal ends it.
        QTRY_COMPARE_WITH_TIMEOUT(shown.isEmpty() ? QString() : shown.last(),
                                  QStringLiteral("najnowszy.pdf"), 10000);
        QVERIFY(w.last_result.has_value());
        QCOMPARE(w.last_result->name, QStringLiteral("najnowszy.pdf"));
        QVERIFY(shows(w, QStringLiteral("PODPIS POPRAWNY — CERTYFIKAT WYGASŁY")));
        QVERIFY(w.recent_body->text().contains(QStringLiteral("najnowszy.pdf")));
        const auto& entries = w.history->entries();
        QVERIFY(!entries.empty());
        QCOMPARE(entries.front()["name"].get<std::string>(), std::string("najnowszy.pdf"));
        QCOMPARE(mini_rows(w).front().name, QStringLiteral("najnowszy.pdf"));
        // Only what was shown is stored: one entry per verdict, none for a failure.
        QCOMPARE(qsizetype(entries.size()), shown.size() - shown.count(QStringLiteral("(błąd)")));

        verify_genuine_again(QStringLiteral("potem.pdf"));
    }

    void documents_that_are_no_file_fail_and_the_window_keeps_working_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("folder") << QString();  // the documents folder, filled in below
#ifdef Q_OS_UNIX
        QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero");
        QTest::newRow("/dev/null") << QStringLiteral("/dev/null");
        QTest::newRow("link loop") << QStringLiteral("petla");
#endif
    }
    void documents_that_are_no_file_fail_and_the_window_keeps_working()
    {
        QFETCH(QString, path);
        if (path.isEmpty()) path = env->documents();
        if (path == QLatin1String("petla")) {
            path = env->documents() + QStringLiteral("/petla_a.pdf");
            QVERIFY(QFile::link(env->documents() + QStringLiteral("/petla_b.pdf"), path));
            QVERIFY(QFile::link(path, env->documents() + QStringLiteral("/petla_b.pdf")));
        }
        // A verdict first, so that the failure has something to clear.
        verify_genuine_again(QStringLiteral("przed.pdf"));
        QVERIFY(verify_and_wait(*window, path));
        QVERIFY(shows(*window, QStringLiteral("WERYFIKACJA NIEUDANA")));
        QVERIFY(!window->last_result.has_value());
        QVERIFY(!window->export_btn->isEnabled());
        QCOMPARE(window->history->entries().size(), std::size_t{1});
        verify_genuine_again(QStringLiteral("po.pdf"));
    }

    // The history file stops being writable while the window runs: each verdict of the run
    // still shows in the short list and in the history table, and the file keeps the list
    // that was last written, whole.
    void history_that_cannot_be_written_data()
    {
        QTest::addColumn<bool>("read_only");
        QTest::newRow("read-only file system") << true;
        QTest::newRow("full disk") << false;
    }
    void history_that_cannot_be_written()
    {
#ifndef Q_OS_LINUX
        QSKIP("needs a small tmpfs");
#else
        QFETCH(bool, read_only);
        window.reset();
        SmallFileSystem disk(qEnvironmentVariable("APPDATA"));
        if (!disk.mounted()) {
            window = std::make_unique<Window>();
            QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs: ") + disk.why()));
        }
        window = std::make_unique<Window>();
        verify_genuine_again(QStringLiteral("zapisany.pdf"));
        const QString path = window->history->path;
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        file.close();
        QVERIFY(written.contains("zapisany.pdf"));

        QVERIFY(read_only ? disk.make_read_only() : disk.fill_up());
        verify_genuine_again(QStringLiteral("niezapisany_1.pdf"));
        verify_genuine_again(QStringLiteral("niezapisany_2.pdf"));

        const QList<MiniRow> rows = mini_rows(*window);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].name, QStringLiteral("niezapisany_2.pdf"));
        QCOMPARE(rows[1].name, QStringLiteral("niezapisany_1.pdf"));
        QCOMPARE(rows[2].name, QStringLiteral("zapisany.pdf"));
        window->switch_page(1);
        QCOMPARE(window->history_table->rowCount(), 3);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), written);
        file.close();
        window.reset();  // before the file system goes
        window = std::make_unique<Window>();
#endif
    }

    // Not the verifier's simulated limit: the allocation of the document's buffer really
    // fails. The verdict is the error verdict, stored like any other, and the next
    // verification works as usual.
    void document_larger_than_the_free_memory()
    {
#if defined(WERYFIKATOR_SANITIZED)
        QSKIP("a real shortage of memory cannot be staged under a sanitizer");
#elif !defined(Q_OS_LINUX)
        QSKIP("needs RLIMIT_AS and /proc");
#else
        const QString path = env->documents() + QStringLiteral("/ogromny.pdf");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write("%PDF-1.7\n") == 9);
        }
        constexpr qint64 kSize = qint64{512} << 20;  // sparse: only the header is on disk
        QVERIFY(QFile::resize(path, kSize));

        const long long mapped_kib = proc_status("VmSize:");
        QVERIFY(mapped_kib > 0);
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_AS, &saved), 0);
        rlimit lowered = saved;
        // Room for the job's threads and the digest's pieces, not for the document.
        lowered.rlim_cur = rlim_t(mapped_kib) * 1024 + (rlim_t{256} << 20);
        if (setrlimit(RLIMIT_AS, &lowered) != 0) QSKIP("cannot lower RLIMIT_AS");
        const bool arrived = verify_and_wait(*window, path);
        QCOMPARE(setrlimit(RLIMIT_AS, &saved), 0);
        QVERIFY(arrived);

        QVERIFY(window->last_result.has_value());
        QCOMPARE(window->last_result->verification.error,
                 std::string("Nie udało się odczytać pliku: za mało pamięci"));
        QCOMPARE(window->last_result->size, kSize);
        QVERIFY(shows(*window, QStringLiteral("NIE MOŻNA ZWERYFIKOWAĆ")));
        QCOMPARE(window->history->entries().front()["status"].get<std::string>(),
                 std::string("Błąd"));
        verify_genuine_again(QStringLiteral("potem.pdf"));
#endif
    }
};

UI_TEST(HostileWindowTest)
#include "test_hostile.moc"
