// The demo samples that the build writes beside the executable, verified through the window:
// each must give the verdict that the README promises.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "demo.h"
#include "screenshot.h"
#include "ui_test_registry.h"
#include "verify_page_support.h"
#include "window.h"
#include "worker.h"

using verify_support::result_texts;
using verify_support::verify_and_wait;

// Runs each demo sample through a fresh Window and checks two results: the verdict title among the
// texts of the result page, and the status written into the history. initTestCase must run first.
// It reads the folder and file names from the shared demo fixture, builds a resource folder
// holding the demo certificate and the repository images, points the base path at it and sends
// APPDATA to a temporary folder. Then each data row waits for its verification and saves a
// screenshot named after the row.
class DemoSamplesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const fixtures::DemoOutput& demo = fixtures::demo_for_tests();
        folder_ = QString::fromStdString(demo.folder.string());
        // names_ records the files the fixture actually wrote, so a missing sample fails by its
        // own name before any window is built.
        for (const auto& file : demo.files) names_ << QString::fromStdString(file.name);
        // A resource folder of its own: the demo's certificate, and the repository's images,
        // since the image caches live for the whole test run and other classes expect them.
        QVERIFY(QDir().mkpath(resources_.filePath(QStringLiteral("trust"))));
        QVERIFY(QFile::copy(folder_ + QStringLiteral("/trust/vermiko.crt"),
                            resources_.filePath(QStringLiteral("trust/vermiko.crt"))));
        // The image folder is found two levels up from the path the compiler recorded for this
        // source file, so the copy needs the source tree at that place.
        const QDir repo_assets(QFileInfo(QStringLiteral(__FILE__))
                                   .absoluteDir()
                                   .filePath(QStringLiteral("../../assets")));
        QVERIFY(QDir().mkpath(resources_.filePath(QStringLiteral("assets"))));
        for (const QString& name : repo_assets.entryList(QDir::Files)) {
            QVERIFY(QFile::copy(repo_assets.filePath(name),
                                resources_.filePath(QStringLiteral("assets/") + name)));
        }
        // Both settings are process-wide: every Window built later in this class reads its
        // resources from resources_ and keeps its history in appdata_, not in the user's profile.
        set_base_path(resources_.path());
        qputenv("APPDATA", appdata_.path().toLocal8Bit());
    }

    void each_sample_gives_its_promised_verdict_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("status");  // empty: a failure of the job, nothing stored
        QTest::newRow("genuine") << "VK_20250131_142501.pdf"
                                 << "DOKUMENT POPRAWNY"
                                 << "Poprawny";
        QTest::newRow("changed") << "zmieniony_VK_20250131_142501.pdf"
                                 << "WERYFIKACJA NIEUDANA"
                                 << "Nieprawidłowy";
        QTest::newRow("appended") << "dopisany_VK_20250131_142501.pdf"
                                  << "WERYFIKACJA NIEUDANA"
                                  << "Nieprawidłowy";
        QTest::newRow("other issuer") << "inny_wystawca_VK_20250203_091500.pdf"
                                      << "PODPIS POPRAWNY — INNY WYSTAWCA"
                                      << "Ostrzeżenie";
        QTest::newRow("expired") << "wygasly_certyfikat_VK_20231115_101010.pdf"
                                 << "PODPIS POPRAWNY — CERTYFIKAT WYGASŁY"
                                 << "Ostrzeżenie";
        QTest::newRow("unsigned") << "bez_podpisu_VK_20250204_120000.pdf"
                                  << "NIE MOŻNA ZWERYFIKOWAĆ"
                                  << "Błąd";
        // A null status selects the branch that expects the header error and no stored result,
        // instead of a history entry.
        QTest::newRow("not a pdf") << "nie_pdf.pdf"
                                   << "WERYFIKACJA NIEUDANA" << QString();
    }

    void each_sample_gives_its_promised_verdict()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QString, status);
        QVERIFY2(names_.contains(name), qPrintable(name));

        Window window;
        window.resize(1400, 860);
        const QString path = folder_ + QStringLiteral("/samples/") + name;
        QVERIFY(verify_and_wait(window, path));
        const QStringList texts = result_texts(window);
        // On failure all result texts are joined with '|', so the message shows the verdict that
        // was given instead.
        QVERIFY2(texts.contains(title), qPrintable(texts.join(QLatin1Char('|'))));
        if (status.isEmpty()) {
            QVERIFY(texts.contains(QStringLiteral("Plik nie ma prawidłowego nagłówka PDF.")));
            QVERIFY(!window.last_result.has_value());
        } else {
            // Every row keeps its history in the same appdata_ folder, so earlier rows may have
            // left entries; only the front entry is compared.
            QVERIFY(!window.history->entries().empty());
            QCOMPARE(QString::fromStdString(
                         window.history->entries().front().value("status", std::string())),
                     status);
        }
        // The file name is the row tag with its spaces turned into underscores, so the row "other
        // issuer" saves demo_other_issuer.
        save_screenshot(&window,
                        QStringLiteral("demo_") + QString::fromLatin1(QTest::currentDataTag())
                                                      .replace(QLatin1Char(' '), QLatin1Char('_')));
    }

private:
    QString folder_;
    QStringList names_;
    // Both folders are members, so they stay on disk for every row and are deleted only with the
    // test object.
    QTemporaryDir resources_;
    QTemporaryDir appdata_;
};

UI_TEST(DemoSamplesTest)

#include "test_demo_samples.moc"
