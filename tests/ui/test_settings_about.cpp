/*
 * Checks the settings and about pages that Window builds: the producer key card, the history card
 * and its folder buttons, the fixed texts of every card, the about logo and the screenshots of
 * both pages. SettingsUrlCatcher takes over file URLs while it lives, so clicking a folder button
 * records the URL instead of opening a folder. cards() turns each frame named "card" into a list
 * of its label texts, which the tests compare whole. Paths are redirected with ScopedBasePath or
 * ScopedAppData before the Window is built or before a click, because some values are read at
 * build and others at click time.
 */
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "fixtures.h"
#include "pages_test_support.h"
#include "palette.h"
#include "screenshot.h"
#include "ui_test_registry.h"
#include "window.h"

namespace {

// Takes the URLs that the desktop is asked to open, so that nothing is launched.
class SettingsUrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Registering a handler for the file scheme sends every QDesktopServices::openUrl call with a
    // file URL to the open slot. The slot is named by a string, so it must stay declared under
    // public slots.
    SettingsUrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // The handler is removed when the catcher is destroyed, so a later click in another test never
    // reaches a destroyed object.
    ~SettingsUrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // The URLs are kept in click order, so the second click of a test is urls[1].
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }
};

// Labels show paths with the platform's separators, so expected texts are converted the same way;
// on Windows "C:/a/b" becomes "C:\a\b".
QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The cards of a page in order: each card's title and the texts of its other labels.
QList<QStringList> cards(QWidget* page)
{
    QList<QStringList> out;
    for (QFrame* frame : page->findChildren<QFrame*>(QStringLiteral("card"))) {
        QStringList texts;
        // findChildren searches all descendants in child order, which puts the card's title label
        // first in each list.
        for (QLabel* label : frame->findChildren<QLabel*>()) texts << label->text();
        out << texts;
    }
    return out;
}

bool has_shadow(QWidget* widget)
{
    // This is true only for a drop shadow; a missing effect or an effect of another type gives a
    // null cast.
    return qobject_cast<QGraphicsDropShadowEffect*>(widget->graphicsEffect()) != nullptr;
}

// A resource folder with the repository's images and, if asked, the producer's certificate.
void fill_resources(const QString& folder, bool with_certificate)
{
    // The certificate is placed first, then the images are copied into the same folder.
    if (with_certificate) fixtures::install_producer_certificate(folder.toStdString());
    const QDir source(QStringLiteral(UI_SOURCE_ASSETS_DIR));
    // The assets subfolder is created first because QFile::copy does not create missing
    // directories.
    QDir().mkpath(folder + QStringLiteral("/assets"));
    // Only plain files at the top of the source folder are copied; subfolders are skipped.
    for (const QString& name : source.entryList(QDir::Files)) {
        QFile::copy(source.filePath(name), folder + QStringLiteral("/assets/") + name);
    }
}

}  // namespace

class SettingsAboutTest : public QObject
{
    Q_OBJECT

private:
    // The folder is made again before each test and dropped after it, so no test sees files left
    // by another.
    AppDataFolder appdata_;

private slots:
    void init() { QVERIFY(appdata_.make()); }
    void cleanup() { appdata_.drop(); }

    // Each row runs certificateStatus once, with the key present or absent.
    void certificateStatus_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("certificate installed") << true;
        QTest::newRow("certificate missing") << false;
    }

    void certificateStatus()
    {
        QFETCH(bool, installed);
        QTemporaryDir resources;
        if (installed) fixtures::install_producer_certificate(resources.path().toStdString());
        // The base path is set before the Window is constructed, because the status and path
        // labels are filled in at build time.
        ScopedBasePath base(resources.path());
        const QString certificate = resources.filePath(QStringLiteral("trust/vermiko.crt"));
        // This confirms the fixture put the certificate under trust/ before the window reads it.
        QCOMPARE(QFileInfo::exists(certificate), installed);

        Window window;
        const QString shown =
            installed ? QStringLiteral("✓ Znaleziono") : QStringLiteral("✕ Nie znaleziono");
        const QString other =
            installed ? QStringLiteral("✕ Nie znaleziono") : QStringLiteral("✓ Znaleziono");
        const QList<QLabel*> status = labels_with_text(window.page_settings, shown);
        QCOMPARE(status.size(), 1);
        // The opposite status text must be absent, so exactly one status is shown.
        QVERIFY(labels_with_text(window.page_settings, other).isEmpty());
        QCOMPARE(status[0]->styleSheet(), QStringLiteral("color:%1;font-weight:600")
                                              .arg(installed ? Palette::GREEN : Palette::RED));

        // The key card: title, status, full native path, then the folder button.
        QCOMPARE(cards(window.page_settings).value(0),
                 (QStringList{"ZAUFANY KLUCZ PRODUCENTA", shown, native(certificate)}));
        const QList<QLabel*> path = labels_with_text(window.page_settings, native(certificate));
        QCOMPARE(path.size(), 1);
        // The path label must be a single wrapping "sub" label, so a long path breaks across lines
        // instead of widening the card.
        QCOMPARE(path[0]->objectName(), QStringLiteral("sub"));
        QVERIFY(path[0]->wordWrap());

        QPushButton* open_key = button_with_text(window.page_settings, "📁  Otwórz folder klucza");
        QVERIFY(open_key != nullptr);
        QCOMPARE(open_key->objectName(), QStringLiteral("secondary"));
        QCOMPARE(open_key->cursor().shape(), Qt::PointingHandCursor);
        // The catcher is created right before the click, so it records only this button's URL.
        SettingsUrlCatcher catcher;
        open_key->click();
        // The button opens the trust folder that holds the certificate, not the certificate file.
        QCOMPARE(catcher.urls,
                 QList<QUrl>{QUrl::fromLocalFile(resources.filePath(QStringLiteral("trust")))});

        // Fixed at build: installing or removing the file later changes nothing shown.
        if (installed) {
            // Removing or adding the file after the window is built tests that the status is not
            // read again.
            QVERIFY(QFile::remove(certificate));
        } else {
            fixtures::install_producer_certificate(resources.path().toStdString());
        }
        QCOMPARE(labels_with_text(window.page_settings, shown).size(), 1);
        QVERIFY(labels_with_text(window.page_settings, other).isEmpty());
    }

    void historyCardAndItsFolderButton()
    {
        Window window;
        const QString folder = appdata_.filePath(QStringLiteral("VermikoWeryfikator"));
        const QString file = folder + QStringLiteral("/historia_weryfikacji.json");
        const QList<QLabel*> where =
            labels_with_text(window.page_settings, "Zapisywana lokalnie w:\n" + native(file));
        QCOMPARE(where.size(), 1);
        QCOMPARE(where[0]->objectName(), QStringLiteral("sub"));
        QVERIFY(where[0]->wordWrap());

        QPushButton* open_history =
            button_with_text(window.page_settings, "📁  Otwórz folder historii");
        QPushButton* clear = button_with_text(window.page_settings, "🗑  Wyczyść historię");
        QVERIFY(open_history != nullptr);
        QVERIFY(clear != nullptr);
        for (QPushButton* button : {open_history, clear}) {
            QCOMPARE(button->objectName(), QStringLiteral("secondary"));
            QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        }

        // A folder removed while the application runs is made again by the button.
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(!QFileInfo::exists(folder));
        SettingsUrlCatcher catcher;
        open_history->click();
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});

        // The location is asked for at the click, not remembered from the build.
        QTemporaryDir elsewhere;
        // The app-data location is redirected only after the window exists, so a second click
        // tests that the folder is looked up at click time.
        ScopedAppData moved(elsewhere.path());
        open_history->click();
        const QString moved_folder = elsewhere.filePath(QStringLiteral("VermikoWeryfikator"));
        QVERIFY(QFileInfo(moved_folder).isDir());
        // Both clicks are recorded in order: the original folder first, then the moved one.
        QCOMPARE(catcher.urls.size(), 2);
        QCOMPARE(catcher.urls[1], QUrl::fromLocalFile(moved_folder));
        // The label keeps the path of the build.
        QCOMPARE(labels_with_text(window.page_settings, "Zapisywana lokalnie w:\n" + native(file))
                     .size(),
                 1);
    }

    void settingsPageTexts()
    {
        Window window;
        const QList<QLabel*> title = labels_with_text(window.page_settings, "USTAWIENIA");
        QCOMPARE(title.size(), 1);
        QCOMPARE(title[0]->objectName(), QStringLiteral("title"));
        const QList<QLabel*> sub =
            labels_with_text(window.page_settings, "Konfiguracja Weryfikatora dokumentów.");
        QCOMPARE(sub.size(), 1);
        QCOMPARE(sub[0]->objectName(), QStringLiteral("sub"));

        const QList<QStringList> shown = cards(window.page_settings);
        // There are exactly three cards; only the titles of the first two are compared here, and
        // the third is checked in full.
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[0].value(0), QStringLiteral("ZAUFANY KLUCZ PRODUCENTA"));
        QCOMPARE(shown[1].value(0), QStringLiteral("HISTORIA WERYFIKACJI"));
        QCOMPARE(shown[2],
                 (QStringList{"TRYB OFFLINE-FIRST",
                              "Weryfikator nie łączy się z żadnym serwerem. Cała weryfikacja "
                              "odbywa się lokalnie, na podstawie podpisu osadzonego w pliku PDF "
                              "i zaufanego klucza producenta."}));
        // Every card must carry a drop shadow, not only the three whose texts are checked.
        for (QFrame* frame : window.page_settings->findChildren<QFrame*>(QStringLiteral("card"))) {
            QVERIFY(has_shadow(frame));
        }
    }

    void aboutPage()
    {
        Window window;
        QWidget* page = window.page_about;
        const QList<QLabel*> title = labels_with_text(page, "INFORMACJE O PROGRAMIE");
        QCOMPARE(title.size(), 1);
        QCOMPARE(title[0]->objectName(), QStringLiteral("title"));

        // The logo at 52 pixels when that image loads (the cache holds it for the run), else
        // the fallback glyph.
        QLabel* icon = page->findChild<QLabel*>(QStringLiteral("aboutIcon"));
        QVERIFY(icon != nullptr);
        QCOMPARE(icon->alignment(), Qt::AlignCenter);
        // The label must hold the same cached pixmap, so comparing cacheKey proves the label uses
        // the pixmap from logo_pixmap rather than an equal copy.
        const QPixmap logo = logo_pixmap(52);
        if (logo.isNull()) {
            QCOMPARE(icon->text(), QStringLiteral("◈"));
        } else {
            QCOMPARE(icon->pixmap().cacheKey(), logo.cacheKey());
        }

        const QList<QLabel*> product = labels_with_text(page, "Vermiko");
        QCOMPARE(product.size(), 1);
        QCOMPARE(product[0]->styleSheet(), QStringLiteral("font-size:15pt;font-weight:600"));
        const QList<QLabel*> version =
            labels_with_text(page, "Weryfikator dokumentu — wersja 2.0.0");
        QCOMPARE(version.size(), 1);
        QCOMPARE(version[0]->objectName(), QStringLiteral("sub"));

        const QList<QStringList> shown = cards(page);
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[0],
                 (QStringList{"O PROGRAMIE",
                              "Weryfikator sprawdza autentyczność i integralność dokumentów PDF "
                              "podpisanych przez Vermiko. Analizuje rzeczywisty podpis cyfrowy "
                              "osadzony bezpośrednio w pliku PDF (PAdES/PKCS#7) przy użyciu "
                              "biblioteki OpenSSL, porównując go z zaufanym kluczem publicznym "
                              "producenta."}));
        const QString technologies = QStringLiteral(
            "• Qt Widgets (Qt6)\n"
            "• OpenSSL — weryfikacja podpisów PDF (PAdES/PKCS#7)\n"
            "• RSA-3072 — zaufany klucz publiczny producenta");
        QCOMPARE(shown[1], (QStringList{"TECHNOLOGIE", technologies}));
        const QList<QLabel*> technology_label = labels_with_text(page, technologies);
        QCOMPARE(technology_label.size(), 1);
        QCOMPARE(technology_label[0]->objectName(), QStringLiteral("sub"));
        // The technologies label does not wrap, so its three lines break only at the "\n"
        // characters in its text.
        QVERIFY(!technology_label[0]->wordWrap());
        QCOMPARE(shown[2],
                 (QStringList{"BEZPIECZEŃSTWO",
                              "Klucz prywatny nigdy nie jest częścią Weryfikatora. Zaufany klucz "
                              "publiczny producenta jest jedynym punktem odniesienia — "
                              "Weryfikator NIE uznaje dowolnego poprawnego podpisu RSA za podpis "
                              "Vermiko."}));
        for (QFrame* frame : page->findChildren<QFrame*>(QStringLiteral("card"))) {
            QVERIFY(has_shadow(frame));
        }
    }

    void screenshotsOfSettingsAndAbout()
    {
        QTemporaryDir resources;
        // A certificate is installed so the screenshot shows the found status and the bundled
        // images.
        fill_resources(resources.path(), true);
        ScopedBasePath base(resources.path());
        Window window;
        // A fixed size makes screenshots from different runs the same size.
        window.resize(1400, 860);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.switch_page(2);
        // The short wait lets the event loop repaint the new page before the capture.
        QTest::qWait(50);
        // An empty result from save_screenshot fails the test.
        QVERIFY(!save_screenshot(&window, QStringLiteral("settings_page")).isEmpty());
        window.switch_page(3);
        QTest::qWait(50);
        QVERIFY(!save_screenshot(&window, QStringLiteral("about_page")).isEmpty());
    }
};

UI_TEST(SettingsAboutTest)
#include "test_settings_about.moc"
