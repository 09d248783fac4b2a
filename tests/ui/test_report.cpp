/*
 * Exercises the window's report export and open-location actions end to end. A fixture PDF is
 * written to a temporary folder and verified through Window::verify. The report is then saved
 * through the toolkit's own save dialog, which a ModalDriver answers, and the saved file is
 * compared byte for byte with the text the test builds itself. Each test function gets fresh
 * folders for application data, resources, documents and output from init, with scoped guards that
 * redirect the application's paths and the working directory; cleanup releases them in reverse
 * order. ReportUrlCatcher intercepts file URLs so nothing is launched, and on Unix
 * ScopedFileSizeLimit makes a write fail part-way, as on a full disk.
 */
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <memory>

#include "fixtures.h"
#include "formatting.h"
#include "pages_test_support.h"
#include "ui_test_registry.h"
#include "window.h"

#ifdef Q_OS_UNIX
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#endif

// Registers fixtures::Sample with the meta-type system, so a QTest data column and QFETCH can
// carry it.
Q_DECLARE_METATYPE(fixtures::Sample)

namespace {

#ifdef Q_OS_WIN
// The expected report joins its lines with the platform's line break, and the comparison is byte
// for byte, so a report written with the other separator fails the test.
const QByteArray LINE_BREAK = "\r\n";
#else
const QByteArray LINE_BREAK = "\n";
#endif

// Takes the URLs that the desktop is asked to open, so that nothing is launched.
class ReportUrlCatcher : public QObject
{
    Q_OBJECT
public:
    // The slot is looked up by its name as a string, so it has to stay a slot called open for the
    // handler to be reached.
    ReportUrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Unregisters on destruction, so later code and later catchers get the default handling of
    // file URLs again.
    ~ReportUrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // Every URL received, in arrival order; tests compare it with the expected folder or check
    // that it stays empty.
    QList<QUrl> urls;

public slots:
    // Records the URL without opening anything.
    void open(const QUrl& url) { urls << url; }
};

// Returns the marker <missing> rather than an empty array when the file cannot be opened, so
// comparing it with expected bytes fails visibly instead of matching an empty expectation.
QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// True only if the file opened and every byte was written; a short write counts as failure.
bool write_all(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A result as an analysis hands it over; enough for the report's every line.
AnalysisResult built_result(const QString& name)
{
    // Built by hand rather than by a verification run, so dialog and error-path tests need no
    // fixture document and no waiting.
    AnalysisResult r;
    r.name = name;
    // Converted to native separators, e.g. backslashes on Windows, so it looks like a path on the
    // running platform.
    r.path = QDir::toNativeSeparators(QStringLiteral("/dokumenty/") + name);
    r.size = 1024;
    // Sixty-four hex characters, the length of a SHA-256 digest written in hex.
    r.sha256 = QString(64, QLatin1Char('b'));
    r.doc_number = QStringLiteral("VK-20250131-142501");
    // An error text, the same sentence the unsigned row's expected block holds after its error
    // label.
    r.verification.error = "Nie znaleziono struktury podpisu (/ByteRange, /Contents) w dokumencie.";
    return r;
}

// The working folder for the lifetime of the guard: the save dialog starts there.
class ScopedCurrentDir
{
public:
    // The previous path is saved before the change so the destructor can put it back.
    explicit ScopedCurrentDir(const QString& folder) : old_(QDir::currentPath())
    {
        QDir::setCurrent(folder);
    }
    ~ScopedCurrentDir() { QDir::setCurrent(old_); }
    // Not copyable, since each copy would restore the old folder on its own destruction.
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

private:
    QString old_;
};

#ifdef Q_OS_UNIX
// Files this process writes may grow to `bytes` only, like a full disk: a longer write fails.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        // Keeps both the soft and the hard limit so the destructor can restore them exactly.
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        // Only the soft limit changes and the hard limit is kept. E.g. with bytes = 64, a write
        // that would take a file past 64 bytes fails with EFBIG; ok() reports whether setrlimit
        // accepted the change.
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~ScopedFileSizeLimit()
    {
        // The limit is restored before the old handler, so no write in between can exceed the
        // limit while SIGXFSZ has its default action, which ends the process.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    // The SIGXFSZ disposition that was active before the constructor set it to ignore.
    void (*old_handler_)(int) = nullptr;
    bool ok_ = false;
};
#endif

}  // namespace

// Each private slot is a test function run between init and cleanup. The unique_ptr members hold
// the per-test folders and guards, so cleanup can release them in a chosen order.
class ReportTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> appdata_;
    // Guards are held apart from the folders they point into, so each guard can be reset before
    // its folder is deleted.
    std::unique_ptr<ScopedAppData> appdata_guard_;
    std::unique_ptr<QTemporaryDir> resources_;
    std::unique_ptr<ScopedBasePath> base_guard_;
    std::unique_ptr<QTemporaryDir> documents_;
    std::unique_ptr<QTemporaryDir> out_;
    std::unique_ptr<ScopedCurrentDir> cwd_guard_;
    // The attribute's value before the test case, restored in cleanupTestCase.
    bool native_dialogs_were_off_ = false;

    // Saves the chosen fixture's bytes under the given name in the documents folder. The name
    // matters: the report's document number comes from it, e.g. VK_20250131_142502.pdf gives
    // VK-20250131-142502.
    QString write_document(fixtures::Sample sample, const QString& name)
    {
        const QString path = documents_->filePath(name);
        fixtures::write_file(path.toStdString(), fixtures::sample(sample));
        return path;
    }

    // Returns false if verification_finished does not arrive within 60 seconds; the callers turn
    // that into a test failure.
    static bool verify_and_wait(Window& window, const QString& path)
    {
        QSignalSpy finished(&window, &Window::verification_finished);
        window.verify(path);
        return finished.wait(60000);
    }

    // Without a result both actions are refused quietly: no dialog or message, nothing opened.
    static void check_actions_do_nothing(Window& window)
    {
        // Both helpers live only for this call. The driver records any modal dialog and the
        // catcher any URL, so two empty lists show that neither action reacted.
        ModalDriver driver;
        ReportUrlCatcher catcher;
        window.export_report();
        window.open_location();
        QVERIFY(driver.seen.isEmpty());
        QVERIFY(catcher.urls.isEmpty());
    }

private slots:
    void initTestCase()
    {
        // The toolkit's own widget dialog on every platform plugin, so the test can answer it.
        native_dialogs_were_off_ = QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs);
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    }

    void cleanupTestCase()
    {
        // Restores whatever the attribute was before, so other test classes in the same run see it
        // unchanged.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, native_dialogs_were_off_);
    }

    void init()
    {
        // New folders for every test function, so files from one test never appear in another's
        // checks, such as the listings of the output folder.
        appdata_ = std::make_unique<QTemporaryDir>();
        resources_ = std::make_unique<QTemporaryDir>();
        documents_ = std::make_unique<QTemporaryDir>();
        out_ = std::make_unique<QTemporaryDir>();
        // Stops the test here if any folder could not be created, before a guard can point at an
        // invalid path.
        QVERIFY(appdata_->isValid() && resources_->isValid() && documents_->isValid() &&
                out_->isValid());
        appdata_guard_ = std::make_unique<ScopedAppData>(appdata_->path());
        // The producer certificate goes into the resources folder before ScopedBasePath points the
        // application at that folder.
        fixtures::install_producer_certificate(resources_->path().toStdString());
        base_guard_ = std::make_unique<ScopedBasePath>(resources_->path());
        // The save dialog starts in the working folder: a report never lands outside the test's.
        cwd_guard_ = std::make_unique<ScopedCurrentDir>(out_->path());
    }

    void cleanup()
    {
        // Guards are released first, in reverse order of init, so the working directory and base
        // paths point back to real folders before the temporary folders are removed.
        cwd_guard_.reset();
        base_guard_.reset();
        appdata_guard_.reset();
        // Each QTemporaryDir removes its folder with its contents when destroyed.
        out_.reset();
        documents_.reset();
        resources_.reset();
        appdata_.reset();
    }

    // Each row gives the fixture, the file name it is saved under, the document number the report
    // must show for that name, and the expected status block.
    void exportsTheVerifiedDocument_data()
    {
        QTest::addColumn<fixtures::Sample>("sample");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("doc_number");
        QTest::addColumn<QStringList>("block");
        // The six finding lines of a signed document; only the validity and encryption values
        // change between the signed rows.
        const auto findings = [](const char* validity, const char* encrypted) {
            return QStringList{
                "  Podpis kryptograficzny poprawny: True",
                "  Integralność treści (niezmieniona od podpisania): True",
                "  Certyfikat pochodzi od Vermiko: True",
                QStringLiteral("  Certyfikat w okresie ważności: ") + validity,
                QStringLiteral("  Dokument zaszyfrowany: ") + encrypted,
                "  Podpis obejmuje cały plik: True",
            };
        };
        QTest::newRow("genuine, encrypted") << fixtures::Sample::Genuine << "VK_20250131_142501.pdf"
                                            << "VK-20250131-142501" << findings("True", "True");
        QTest::newRow("genuine, not encrypted")
            << fixtures::Sample::GenuineUnencrypted << "VK_20250131_142502.pdf"
            << "VK-20250131-142502" << findings("True", "False");
        QTest::newRow("certificate expired")
            << fixtures::Sample::Expired << "VK_20240101_000000.pdf"
            << "VK-20240101-000000" << findings("False", "True");
        // A name without the VK_ date form: the expected document number is the complete base
        // name, umowa.final, and the status block is a single error line.
        QTest::newRow("no signature, name without the producer's form")
            << fixtures::Sample::Unsigned << "umowa.final.pdf"
            << "umowa.final"
            << QStringList{
                   "  BŁĄD: Nie znaleziono struktury podpisu (/ByteRange, /Contents) w "
                   "dokumencie."};
    }

    // A real verification, then the report through the real dialog: byte for byte.
    void exportsTheVerifiedDocument()
    {
        QFETCH(fixtures::Sample, sample);
        QFETCH(QString, name);
        QFETCH(QString, doc_number);
        QFETCH(QStringList, block);

        const QString document = write_document(sample, name);
        Window window;
        QVERIFY(verify_and_wait(window, document));
        QVERIFY(window.last_result.has_value());
        // A copy taken before the dialog opens, because the callback below replaces last_result
        // while the dialog is still open.
        const AnalysisResult verified = *window.last_result;

        // E.g. VK_20250131_142501.pdf gives VK_20250131_142501_raport_weryfikacji.txt.
        // completeBaseName drops only the last suffix, so umowa.final.pdf gives
        // umowa.final_raport_weryfikacji.txt.
        const QString expected_name =
            QFileInfo(name).completeBaseName() + QStringLiteral("_raport_weryfikacji.txt");
        const QString target = out_->filePath(expected_name);

        ModalDriver driver;
        // The dialog is accepted with the file name it proposes, so the file lands in the folder
        // the dialog starts in, which is checked below to be out_.
        driver.accept_default = true;
        QDateTime closed_at;
        // Seconds at the click. The callback spins until the clock has passed this second, so a
        // timestamp read at the click could not satisfy the closed_at bound checked later.
        const qint64 pressed = QDateTime::currentSecsSinceEpoch();
        driver.before_file_answer = [&] {
            // A newer result arriving while the dialog is open does not change the report.
            window.last_result = built_result(QStringLiteral("inny.pdf"));
            // The generation time is read after the dialog closes: let the clock move on.
            while (QDateTime::currentSecsSinceEpoch() <= pressed) QThread::msleep(20);
            closed_at = QDateTime::currentDateTime();
        };
        // Clicking the button rather than calling export_report also checks the button's
        // connection.
        window.export_btn->click();

        // Exactly one file dialog: a save dialog parented to the window, with one text filter,
        // starting in the working folder with the derived name preselected.
        QCOMPARE(driver.file_dialogs().size(), 1);
        const SeenModal dialog = driver.file_dialogs()[0];
        QCOMPARE(dialog.parent, &window);
        QVERIFY(dialog.save_mode);
        QCOMPARE(dialog.title, QStringLiteral("Zapisz raport weryfikacji"));
        QCOMPARE(dialog.filters, QStringList{"Plik tekstowy (*.txt)"});
        QCOMPARE(QFileInfo(dialog.directory).canonicalFilePath(),
                 QFileInfo(out_->path()).canonicalFilePath());
        QCOMPARE(dialog.selected.size(), 1);
        QCOMPARE(QFileInfo(dialog.selected[0]).fileName(), expected_name);

        // Exactly one message box: the information box whose text ends with the path exactly as
        // the dialog returned it.
        const QList<SeenModal> boxes = driver.boxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, QMessageBox::Information);
        QCOMPARE(boxes[0].parent, &window);
        QCOMPARE(boxes[0].title, QStringLiteral("Zapisano"));
        QCOMPARE(boxes[0].text, QStringLiteral("Raport zapisano w:\n") + dialog.selected[0]);
        QCOMPARE(QFileInfo(dialog.selected[0]).canonicalFilePath(),
                 QFileInfo(target).canonicalFilePath());

        // Splits on \n and drops a trailing \r from the second line, so the timestamp check works
        // with either line break.
        const QByteArray written = read_all(target);
        const QList<QByteArray> lines = written.split('\n');
        QVERIFY(lines.size() >= 2);
        QByteArray line2 = lines[1];
        if (line2.endsWith('\r')) line2.chop(1);
        QVERIFY2(line2.startsWith("Wygenerowano: "), line2.constData());
        // mid(14) skips the 14-character label; the rest must parse in the report's day-first
        // format, e.g. 31.01.2025, 14:25:01.
        const QDateTime generated = QDateTime::fromString(QString::fromUtf8(line2.mid(14)),
                                                          QStringLiteral("dd.MM.yyyy, HH:mm:ss"));
        QVERIFY2(generated.isValid(), line2.constData());
        // Lying between the dialog's closing and now shows the time was taken after the dialog
        // closed, not at the click.
        QVERIFY(generated.toSecsSinceEpoch() >= closed_at.toSecsSinceEpoch());
        QVERIFY(generated.toSecsSinceEpoch() <= QDateTime::currentSecsSinceEpoch());

        // The expected size and hash come from the document's bytes on disk, not from the result
        // being reported.
        const QByteArray document_bytes = read_all(document);
        const QStringList expected_lines =
            QStringList{
                "Raport weryfikacji — Vermiko",
                "Wygenerowano: " + QString::fromUtf8(line2.mid(14)),
                "",
                "Plik: " + name,
                "Ścieżka: " + verified.path,
                "Rozmiar: " + human_size(document_bytes.size()),
                "SHA-256 (całego pliku): " +
                    QString::fromLatin1(
                        QCryptographicHash::hash(document_bytes, QCryptographicHash::Sha256)
                            .toHex()),
                "Numer dokumentu (z nazwy pliku): " + doc_number,
                "",
                "Status weryfikacji (bez podawania hasła dokumentu):",
            } +
            block;
        // The expected text has no trailing line break after the last block line.
        const QByteArray expected = expected_lines.join(QString::fromLatin1(LINE_BREAK)).toUtf8();
        // On a mismatch the failure message shows both the written and the expected text.
        QVERIFY2(written == expected, (written + "\n----- expected:\n" + expected).constData());
        // The reported path must still be the verified document, although last_result was replaced
        // while the dialog was open.
        QCOMPARE(QFileInfo(verified.path).canonicalFilePath(),
                 QFileInfo(document).canonicalFilePath());
        // The window keeps what it had: the newer result, not the reported one.
        QCOMPARE(window.last_result->name, QStringLiteral("inny.pdf"));
    }

    // A result is set by hand and the driver has no file to choose, so no message box and an empty
    // output folder show that nothing was written.
    void cancelledDialogWritesNothing()
    {
        Window window;
        window.last_result = built_result(QStringLiteral("VK_20250131_142501.pdf"));
        ModalDriver driver;  // no file chosen: the dialog is cancelled
        window.export_report();
        QCOMPARE(driver.file_dialogs().size(), 1);
        QVERIFY(driver.boxes().isEmpty());
        QVERIFY(QDir(out_->path()).isEmpty());
    }

    // Two targets that cannot be created: a missing parent folder, and a parent that is a regular
    // file created by the test.
    void unwritableTargetGivesTheSystemsError_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("folder does not exist") << "brak/raport.txt";
        QTest::newRow("folder is a regular file") << "plik.txt/raport.txt";
    }

    void unwritableTargetGivesTheSystemsError()
    {
        QFETCH(QString, relative);
        // The regular file exists for both rows; in the first it also shows that an unrelated file
        // is left untouched.
        QVERIFY(write_all(out_->filePath(QStringLiteral("plik.txt")), "zwykły plik"));
        Window window;
        window.last_result = built_result(QStringLiteral("VK_20250131_142501.pdf"));
        ModalDriver driver;
        // The driver answers the dialog with this path instead of cancelling it.
        driver.file_choice = out_->filePath(relative);
        window.export_report();

        QCOMPARE(driver.file_dialogs().size(), 1);
        const QList<SeenModal> boxes = driver.boxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes[0].parent, &window);
        QCOMPARE(boxes[0].title, QStringLiteral("Błąd zapisu"));
        // Only a non-empty text is required, since the system's wording differs between platforms.
        QVERIFY(!boxes[0].text.trimmed().isEmpty());
        QVERIFY(!QFileInfo::exists(out_->filePath(relative)));
        // The listing must hold the pre-existing file alone: no report, no partial or temporary
        // file.
        QCOMPARE(QDir(out_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{"plik.txt"});
        QCOMPARE(read_all(out_->filePath(QStringLiteral("plik.txt"))), QByteArray("zwykły plik"));
    }

    void failedWriteKeepsTheEarlierReport()
    {
#ifndef Q_OS_UNIX
        QSKIP("needs a per-process file size limit");
#else
        Window window;
        window.last_result = built_result(QStringLiteral("VK_20250131_142501.pdf"));
        const QString target = out_->filePath(QStringLiteral("raport.txt"));
        {
            // The first export runs without a limit and must succeed, leaving a complete report to
            // compare with after the failed overwrite.
            ModalDriver driver;
            driver.file_choice = target;
            window.export_report();
            QCOMPARE(driver.boxes().size(), 1);
            QCOMPARE(driver.boxes()[0].title, QStringLiteral("Zapisano"));
        }
        const QByteArray good = read_all(target);
        QVERIFY(good.startsWith("Raport weryfikacji — Vermiko"));

        // The second write fails part-way, as on a full disk.
        ModalDriver driver;
        driver.file_choice = target;
        driver.box_answers = {QMessageBox::Yes};  // the dialog's own "replace?" question
        {
            // 64 bytes is shorter than the report written above, so the write fails part-way. The
            // limit is lifted when this scope ends, before the checks read any file.
            ScopedFileSizeLimit limit(64);
            QVERIFY(limit.ok());
            window.export_report();
        }
        const QList<SeenModal> boxes = driver.boxes();
        // Two boxes in order: the dialog's replace question and then the error.
        QCOMPARE(boxes.size(), 2);
        // First the dialog's own question whether to replace the file, answered Yes.
        QCOMPARE(boxes[0].title, QStringLiteral("Zapisz raport weryfikacji"));
        QCOMPARE(boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(boxes[1].icon, QMessageBox::Critical);
        QCOMPARE(boxes[1].title, QStringLiteral("Błąd zapisu"));
        // The system's own words for the failure, not a made-up text.
        QCOMPARE(boxes[1].text, QString::fromLocal8Bit(std::strerror(EFBIG)));
        // The earlier report must still be intact, byte for byte, after the failed overwrite.
        QCOMPARE(read_all(target), good);
        // No temporary file is left behind either.
        QCOMPARE(QDir(out_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{"raport.txt"});
#endif
    }

    // A new window has no result, so both buttons start disabled and direct calls to the actions
    // are refused.
    void withoutAResultNothingHappens()
    {
        Window window;
        QVERIFY(!window.export_btn->isEnabled());
        QVERIFY(!window.open_loc_btn->isEnabled());
        check_actions_do_nothing(window);
    }

    void afterAFailedVerificationExportIsImpossible()
    {
        const QString genuine = write_document(fixtures::Sample::Genuine, "VK_20250131_142501.pdf");
        const QString not_pdf = write_document(fixtures::Sample::NotPdf, "zly.pdf");
        Window window;
        QVERIFY(verify_and_wait(window, genuine));
        QVERIFY(window.last_result.has_value());
        QVERIFY(window.export_btn->isEnabled());
        QVERIFY(window.open_loc_btn->isEnabled());

        {
            // The buttons run the two actions: the folder of the document, and the dialog.
            ReportUrlCatcher catcher;
            window.open_loc_btn->click();
            // open_location must ask for the folder that holds the verified document, as a
            // local-file URL of its absolute path.
            QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(
                                       QFileInfo(window.last_result->path).absolutePath())});
            QCOMPARE(QFileInfo(catcher.urls[0].toLocalFile()).canonicalFilePath(),
                     QFileInfo(documents_->path()).canonicalFilePath());
            ModalDriver driver;
            window.export_btn->click();
            QCOMPARE(driver.file_dialogs().size(), 1);
        }

        // A failed verification clears last_result and disables both buttons again, although an
        // earlier result existed.
        QVERIFY(verify_and_wait(window, not_pdf));
        QVERIFY(!window.last_result.has_value());
        QVERIFY(!window.export_btn->isEnabled());
        QVERIFY(!window.open_loc_btn->isEnabled());
        check_actions_do_nothing(window);
    }
};

// Registers the class with the UI test runner; the moc include supplies the meta-object code for
// the Q_OBJECT classes defined in this file.
UI_TEST(ReportTest)
#include "test_report.moc"
