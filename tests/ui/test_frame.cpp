// The main window's frame: sidebar, navigation, page stack, card/shadow/scroll helpers,
// the image caches, the embedded fonts and the style sheet.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRawFont>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "palette.h"
#include "screenshot.h"
#include "style_sheet.h"
#include "ui_test_registry.h"
#include "window.h"
#include "worker.h"

namespace {

// Compares each channel on its own and ignores alpha; with the default tolerance of 24, #0a1e30
// still counts as near #071527, because the channels differ by 3, 9 and 9.
bool colour_near(const QColor& actual, const QColor& expected, int tolerance = 24)
{
    return qAbs(actual.red() - expected.red()) <= tolerance &&
           qAbs(actual.green() - expected.green()) <= tolerance &&
           qAbs(actual.blue() - expected.blue()) <= tolerance;
}

// Gives hex text for failure messages only; alpha is dropped here too, as it is in colour_near.
QString describe(const QColor& c)
{
    return c.name(QColor::HexRgb);
}

// Copies the repository's images into `base`/assets, as the build tree does.
bool install_assets(const QString& base)
{
    // The source folder comes from a compile definition. Only the four named files are copied, and
    // any failed copy makes the whole install fail, including a copy whose target already exists.
    const QDir source(QStringLiteral(UI_SOURCE_ASSETS_DIR));
    const QDir target(QDir(base).filePath(QStringLiteral("assets")));
    if (!target.mkpath(QStringLiteral("."))) return false;
    const QStringList names = {QStringLiteral("app_icon.ico"), QStringLiteral("splash.png"),
                               QStringLiteral("logo.png"), QStringLiteral("drop_icon.png")};
    for (const QString& name : names) {
        if (!QFile::copy(source.filePath(name), target.filePath(name))) return false;
    }
    return true;
}

// Writes a single-colour PNG of the given size; the cache tests use it to create logo and drop
// icon files with known pixels.
bool write_image(const QString& path, int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image.save(path, "PNG");
}

// The tests read the active page from object names: switch_page gives one button "navActive" and
// the others "nav".
QStringList nav_names(const Window& w)
{
    QStringList names;
    for (const QPushButton* b : w.nav_buttons) names << b->objectName();
    return names;
}

// The label left of "VERMIKO" in the brand row.
QLabel* brand_logo_label(const Window& w)
{
    // Follows the layout rather than child names: item 0 of the sidebar column is the brand row,
    // and item 0 of that row is the logo. Returns null if the sidebar or its layout is missing.
    auto* side = w.findChild<QFrame*>(QStringLiteral("side"));
    if (!side || !side->layout()) return nullptr;
    QLayout* row = side->layout()->itemAt(0)->layout();
    return row ? qobject_cast<QLabel*>(row->itemAt(0)->widget()) : nullptr;
}

// A point inside a navigation button, left of its text, in window coordinates.
QPoint inside_nav_button(const Window& w, int index)
{
    // The point is 6 px in from the left edge at mid-height, away from the text, so the sampled
    // pixel shows the button background. mapTo turns it into window coordinates so it can index a
    // grab of the whole window.
    const QPushButton* b = w.nav_buttons[index];
    return b->mapTo(&w, QPoint(6, b->height() / 2));
}

}  // namespace

// Each test gets a new Window from init, and cleanup destroys it, so page switches made by one
// test do not carry into the next. The temporary folders and the font family are set up only once.
class FrameTest : public QObject
{
    Q_OBJECT

    QTemporaryDir appdata_;
    QTemporaryDir base_;
    QString family_;
    std::unique_ptr<Window> window_;

private slots:
    void initTestCase()
    {
        // The order matters: APPDATA, the assets and the base path must all be in place before the
        // first Window is built, because the image caches keep what they read for the rest of the
        // run.
        QVERIFY(appdata_.isValid());
        QVERIFY(base_.isValid());
        // No test may touch the real history.
        qputenv("APPDATA", QFile::encodeName(appdata_.path()));
        QVERIFY(install_assets(base_.path()));
        set_base_path(base_.path());
        // The family returned here is the one every window and every expected style sheet in this
        // class is built with.
        family_ = load_embedded_fonts();
    }

    void init()
    {
        // The base path is set again before each window, because other classes in the same
        // process, such as ImageCacheTest, point it at their own folders.
        set_base_path(base_.path());
        window_ = std::make_unique<Window>(family_);
    }

    void cleanup() { window_.reset(); }

    void fonts_come_from_the_executable()
    {
        QCOMPARE(family_, QStringLiteral("Poppins"));
        const struct
        {
            const char* file;
            const char* style;
            int weight;
        } cases[] = {{":/fonts/Poppins-Regular.ttf", "Regular", 400},
                     {":/fonts/Poppins-Bold.ttf", "Bold", 700}};
        // Each embedded font file must be readable on its own from the resources, with the family,
        // style and weight listed in the cases.
        for (const auto& c : cases) {
            QFile file(QString::fromLatin1(c.file));
            QVERIFY2(file.open(QIODevice::ReadOnly), c.file);
            const QRawFont raw(file.readAll(), 12);
            QVERIFY2(raw.isValid(), c.file);
            QCOMPARE(raw.familyName(), QStringLiteral("Poppins"));
            QCOMPARE(raw.styleName(), QString::fromLatin1(c.style));
            QCOMPARE(raw.weight(), c.weight);
            // Every Polish letter and the punctuation of the texts, but not the symbols.
            for (const QChar ch : QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ—›•")) {
                QVERIFY2(raw.supportsCharacter(ch), qPrintable(QString(ch)));
            }
            // U+2713 is the check mark in the first navigation label. Since the embedded font has
            // no glyph for it, the mark must be drawn by a later family in the sheet's font list.
            QVERIFY(!raw.supportsCharacter(QChar(0x2713)));
        }
        // The font database lists both styles only after the fonts are registered, not merely when
        // their files can be read.
        const QStringList styles = QFontDatabase::styles(QStringLiteral("Poppins"));
        QVERIFY2(styles.contains(QStringLiteral("Regular")), qPrintable(styles.join(',')));
        QVERIFY2(styles.contains(QStringLiteral("Bold")), qPrintable(styles.join(',')));
    }

    void window_title_icon_and_sizes()
    {
        Window& w = *window_;
        QCOMPARE(w.windowTitle(), QStringLiteral("Vermiko — Weryfikator dokumentu"));
        // The icon file holds one PNG image per size; all of them must be readable.
        const QList<QSize> icon_sizes = w.windowIcon().availableSizes();
        // Every listed size must be present in the icon, not only the 32 px one that the pixmap
        // check below draws.
        for (int edge : {16, 24, 32, 48, 64, 128, 256}) {
            QVERIFY2(icon_sizes.contains(QSize(edge, edge)), qPrintable(QString::number(edge)));
        }
        QVERIFY(!w.windowIcon().pixmap(32).isNull());
        QCOMPARE(w.size(), QSize(1400, 860));
        QCOMPARE(w.minimumSize(), QSize(1100, 720));
        QCOMPARE(w.font_family, family_);
        QVERIFY(!w.last_result.has_value());
        QVERIFY(w.last_verified_path.isEmpty());
        QVERIFY(w.history != nullptr);

        // Each case resizes the same window in turn. Both dimensions are clamped to the 1100×720
        // minimum on their own: 1000×900 becomes 1100×900, and 1500×700 becomes 1500×720.
        const struct
        {
            QSize asked;
            QSize got;
        } cases[] = {
            {{800, 600}, {1100, 720}},
            {{1000, 900}, {1100, 900}},
            {{1500, 700}, {1500, 720}},
            {{1100, 720}, {1100, 720}},
        };
        for (const auto& c : cases) {
            w.resize(c.asked);
            QCOMPARE(w.size(), c.got);
        }
    }

    void sidebar_layout_and_texts()
    {
        Window& w = *window_;
        auto* side = w.findChild<QFrame*>(QStringLiteral("side"));
        QVERIFY(side);
        // Equal minimum and maximum widths fix the sidebar at 255 px whatever the window size.
        QCOMPARE(side->minimumWidth(), 255);
        QCOMPARE(side->maximumWidth(), 255);
        QCOMPARE(side->layout()->contentsMargins(), QMargins(22, 30, 22, 20));

        // Main layout: the sidebar, then the stack taking the rest.
        auto* main_layout = qobject_cast<QHBoxLayout*>(w.centralWidget()->layout());
        QVERIFY(main_layout);
        QCOMPARE(main_layout->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(main_layout->spacing(), 0);
        QCOMPARE(main_layout->count(), 2);
        QCOMPARE(main_layout->itemAt(0)->widget(), side);
        QCOMPARE(main_layout->itemAt(1)->widget(), w.stack);
        // Only the stack has a stretch of 1, so all extra width goes to the pages and none to the
        // sidebar.
        QCOMPARE(main_layout->stretch(1), 1);

        // Sidebar, top to bottom: brand row, tag, 28 px, four buttons, stretch, footer.
        QLayout* column = side->layout();
        // There are nine items: brand row, tag, the 28 px spacer, the four navigation buttons at
        // indices 3 to 6, a stretch at 7 and the footer at 8. The index checks below rely on this
        // order.
        QCOMPARE(column->count(), 9);
        QLayout* brand_row = column->itemAt(0)->layout();
        QVERIFY(brand_row);
        QCOMPARE(brand_row->spacing(), 10);
        QCOMPARE(brand_row->count(), 3);
        auto* brand = qobject_cast<QLabel*>(brand_row->itemAt(1)->widget());
        QVERIFY(brand);
        QCOMPARE(brand->objectName(), QStringLiteral("brand"));
        QCOMPARE(brand->text(), QStringLiteral("VERMIKO"));
        // The spacer after the logo and brand pushes both of them to the left edge of the row.
        QVERIFY(brand_row->itemAt(2)->spacerItem());

        auto* tag = qobject_cast<QLabel*>(column->itemAt(1)->widget());
        QVERIFY(tag);
        QCOMPARE(tag->objectName(), QStringLiteral("tag"));
        QCOMPARE(tag->text(), QStringLiteral("WERYFIKATOR DOKUMENTU"));
        QVERIFY(column->itemAt(2)->spacerItem());
        QCOMPARE(column->itemAt(2)->spacerItem()->sizeHint().height(), 28);

        const QStringList labels = {
            QStringLiteral("✓   Weryfikuj dokument"),
            QStringLiteral("◷   Historia weryfikacji"),
            QStringLiteral("⚙   Ustawienia"),
            QStringLiteral("ⓘ   Informacje o programie"),
        };
        QCOMPARE(w.nav_buttons.size(), 4);
        for (int i = 0; i < 4; ++i) {
            // Button i must sit at column index 3 + i, so the order of nav_buttons matches both
            // the layout and the page stack.
            QCOMPARE(column->itemAt(3 + i)->widget(), w.nav_buttons[i]);
            QCOMPARE(w.nav_buttons[i]->text(), labels[i]);
            QCOMPARE(w.nav_buttons[i]->cursor().shape(), Qt::PointingHandCursor);
        }
        QVERIFY(column->itemAt(7)->spacerItem());

        auto* footer = qobject_cast<QLabel*>(column->itemAt(8)->widget());
        QVERIFY(footer);
        QCOMPARE(footer->objectName(), QStringLiteral("sideFooter"));
        QCOMPARE(footer->text(), QStringLiteral("Vermiko\nWeryfikator dokumentu\n\nWersja: 2.0.0"));

        // With assets installed the brand row shows the logo, scaled to 40 px.
        QLabel* logo = brand_logo_label(w);
        QVERIFY(logo);
        QVERIFY(logo->text().isEmpty());
        // 40 px is one of the window's own logo sizes, which ImageCacheTest leaves alone so that
        // its staged files cannot replace this cached pixmap.
        QCOMPARE(logo->pixmap().size(), QSize(40, 40));
    }

    void stack_holds_the_four_pages_in_order()
    {
        Window& w = *window_;
        QVERIFY(w.stack);
        QCOMPARE(w.stack->count(), 4);
        // Each page is checked twice, by pointer and by its single "title" label, so a page in the
        // wrong slot fails either way.
        const QWidget* pages[] = {w.page_verify, w.page_history, w.page_settings, w.page_about};
        const QString titles[] = {
            QStringLiteral("WERYFIKACJA DOKUMENTU"), QStringLiteral("HISTORIA WERYFIKACJI"),
            QStringLiteral("USTAWIENIA"), QStringLiteral("INFORMACJE O PROGRAMIE")};
        for (int i = 0; i < 4; ++i) {
            QVERIFY(pages[i]);
            QCOMPARE(w.stack->widget(i), pages[i]);
            const auto labels = pages[i]->findChildren<QLabel*>(QStringLiteral("title"));
            QCOMPARE(labels.size(), 1);
            QCOMPARE(labels.first()->text(), titles[i]);
        }
        // A new window opens on the verify page.
        QCOMPARE(w.stack->currentIndex(), 0);
    }

    void switch_page_marks_exactly_one_button_data()
    {
        // Each row is a list of switch_page calls on a fresh window. Only the last call decides
        // the result, including repeated calls and a return to page 0.
        QTest::addColumn<QList<int>>("calls");
        QTest::addColumn<int>("expected");
        QTest::newRow("after construction") << QList<int>{} << 0;
        QTest::newRow("history") << QList<int>{1} << 1;
        QTest::newRow("settings") << QList<int>{2} << 2;
        QTest::newRow("about, then verify") << QList<int>{3, 0} << 0;
        QTest::newRow("same page twice") << QList<int>{2, 2} << 2;
        QTest::newRow("around all") << QList<int>{1, 2, 3, 0, 3} << 3;
    }

    void switch_page_marks_exactly_one_button()
    {
        QFETCH(QList<int>, calls);
        QFETCH(int, expected);
        Window& w = *window_;
        for (int index : calls) w.switch_page(index);
        QCOMPARE(w.stack->currentIndex(), expected);
        // The expected list starts as four "nav" entries and changes only the expected index; for
        // example, 2 gives nav, nav, navActive, nav.
        QStringList want(4, QStringLiteral("nav"));
        want[expected] = QStringLiteral("navActive");
        QCOMPARE(nav_names(w), want);
    }

    void clicking_navigation_buttons()
    {
        Window& w = *window_;
        // The window is shown and exposed first, so the simulated clicks reach visible buttons.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        QTest::mouseClick(w.nav_buttons[2], Qt::LeftButton);
        QCOMPARE(w.stack->currentIndex(), 2);
        QCOMPARE(w.stack->currentWidget(), w.page_settings);
        const QStringList after_settings = nav_names(w);
        QCOMPARE(after_settings, (QStringList{"nav", "nav", "navActive", "nav"}));

        // The button of the page already shown changes nothing.
        QTest::mouseClick(w.nav_buttons[2], Qt::LeftButton);
        QCOMPARE(w.stack->currentIndex(), 2);
        QCOMPARE(nav_names(w), after_settings);

        QTest::mouseClick(w.nav_buttons[3], Qt::LeftButton);
        QCOMPARE(w.stack->currentWidget(), w.page_about);
        QCOMPARE(nav_names(w), (QStringList{"nav", "nav", "nav", "navActive"}));
        QTest::mouseClick(w.nav_buttons[0], Qt::LeftButton);
        QCOMPARE(w.stack->currentWidget(), w.page_verify);
        QCOMPARE(nav_names(w), (QStringList{"navActive", "nav", "nav", "nav"}));
    }

    // Renaming alone does not restyle a widget; the blue gradient must move at once.
    void switch_page_restyles_the_buttons_at_once()
    {
        Window& w = *window_;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Palette::BLUE is the colour expected inside the active button, and #071527 the colour
        // expected inside the inactive ones.
        const QColor active(Palette::BLUE);
        const QColor inactive(QStringLiteral("#071527"));  // the sidebar behind it

        // The order 0, 2, 1, 3 moves the active button both down and up, so a gradient left on any
        // earlier button would show.
        for (int selected : {0, 2, 1, 3}) {
            w.switch_page(selected);
            // The grab is taken straight after switch_page, so the colours must already have
            // changed inside that call.
            const QImage shot = w.grab().toImage();
            for (int i = 0; i < 4; ++i) {
                const QColor got = shot.pixelColor(inside_nav_button(w, i));
                const QColor& want = i == selected ? active : inactive;
                QVERIFY2(colour_near(got, want),
                         qPrintable(QStringLiteral("page %1, button %2: %3, expected %4")
                                        .arg(selected)
                                        .arg(i)
                                        .arg(describe(got), describe(want))));
            }
        }
    }

    void selecting_history_refreshes_its_table()
    {
        Window& w = *window_;
        QVERIFY(w.history_table);
        // The history file in appdata_ is kept between tests of this class, so it is cleared first
        // to make the row counts exact.
        w.history->clear();
        // Builds a complete entry; sha256 holds 64 'a' characters, the length of a SHA-256 digest
        // written in hex.
        auto entry = [](const char* name) {
            nlohmann::ordered_json e;
            e["name"] = name;
            e["path"] = std::string("/tmp/") + name;
            e["sha256"] = std::string(64, 'a');
            e["status"] = "Poprawny";
            e["verified_at"] = "2025-01-31T14:25:01";
            e["doc_number"] = "VK-20250131-142501";
            return e;
        };
        w.history->add(entry("a.pdf"));
        // The table is counted right after switch_page, so that call must reload it, even when
        // page 1 is already shown.
        w.switch_page(1);
        QCOMPARE(w.history_table->rowCount(), 1);
        // Also when the page is already shown.
        w.history->add(entry("b.pdf"));
        w.switch_page(1);
        QCOMPARE(w.history_table->rowCount(), 2);
        w.history->clear();
        w.switch_page(1);
        // An empty history must leave zero rows, so the reload has to remove old rows, not only
        // add new ones.
        QCOMPARE(w.history_table->rowCount(), 0);
    }

    void card_with_and_without_subtitle_data()
    {
        // A null QString and an empty QString both count as no subtitle; only text that is not
        // empty adds the "sub" label.
        QTest::addColumn<bool>("pass_subtitle");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("has_sub");
        QTest::newRow("no subtitle given") << false << QString() << false;
        QTest::newRow("empty subtitle") << true << QString() << false;
        QTest::newRow("empty but not null") << true << QStringLiteral("") << false;
        QTest::newRow("subtitle") << true << QStringLiteral("Ścieżka i stan klucza.") << true;
    }

    void card_with_and_without_subtitle()
    {
        QFETCH(bool, pass_subtitle);
        QFETCH(QString, subtitle);
        QFETCH(bool, has_sub);
        const QString title = QStringLiteral("KLUCZ PUBLICZNY PRODUCENTA");
        // The unique_ptr owns the frame, so each row deletes its card when the row ends.
        std::unique_ptr<QFrame> frame(pass_subtitle ? window_->card(title, subtitle)
                                                    : window_->card(title));
        QVERIFY(frame);
        QCOMPARE(frame->objectName(), QStringLiteral("card"));
        auto* layout = qobject_cast<QVBoxLayout*>(frame->layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins(20, 18, 20, 20));
        // Without a subtitle the layout holds one item; with one it holds two, and the "sub" label
        // must be item 1.
        QCOMPARE(layout->count(), has_sub ? 2 : 1);

        auto* title_label = qobject_cast<QLabel*>(layout->itemAt(0)->widget());
        QVERIFY(title_label);
        QCOMPARE(title_label->objectName(), QStringLiteral("cardTitle"));
        QCOMPARE(title_label->text(), title);

        const auto subs = frame->findChildren<QLabel*>(QStringLiteral("sub"));
        QCOMPARE(subs.size(), has_sub ? 1 : 0);
        if (has_sub) {
            QCOMPARE(layout->itemAt(1)->widget(), subs.first());
            QCOMPARE(subs.first()->text(), subtitle);
            QVERIFY(subs.first()->wordWrap());
        }
    }

    void shadow_twice_leaves_one_effect()
    {
        Window& w = *window_;
        // The target is a child of the central widget, so the window deletes it. before counts the
        // shadows the window's own cards already carry.
        auto* target = new QFrame(w.centralWidget());
        const auto before = w.findChildren<QGraphicsDropShadowEffect*>().size();

        w.shadow(target);
        QPointer<QGraphicsEffect> first = target->graphicsEffect();
        QVERIFY(first);
        w.shadow(target);

        QVERIFY(first.isNull());  // the earlier effect is disposed of, not left behind
        auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(target->graphicsEffect());
        QVERIFY(effect);
        // The effect belongs to the window, not the target. So the count over the window's
        // children grows by exactly one only if the first effect was deleted.
        QCOMPARE(effect->parent(), &w);
        QCOMPARE(effect->blurRadius(), 28.0);
        QCOMPARE(effect->offset(), QPointF(0, 6));
        QCOMPARE(effect->color(), QColor(Qt::black));
        QCOMPARE(w.findChildren<QGraphicsDropShadowEffect*>().size(), before + 1);
    }

    void wrap_scroll_holds_the_content()
    {
        // content starts without a parent; the check that scroll->widget() is content shows it was
        // handed to the scroll area, which then owns and deletes it.
        auto* content = new QFrame();
        std::unique_ptr<QScrollArea> scroll(window_->wrap_scroll(content));
        QVERIFY(scroll);
        QCOMPARE(scroll->widget(), content);
        QVERIFY(scroll->widgetResizable());
        QCOMPARE(scroll->frameShape(), QFrame::NoFrame);
    }

    void style_sheet_is_set_on_the_window_itself()
    {
        // The sheet must match build_style for the same family, and the application's sheet must
        // stay empty, so the styling reaches only this window and its children.
        QCOMPARE(window_->styleSheet(), build_style(family_));
        QVERIFY(qApp->styleSheet().isEmpty());
    }

    // Renders each page as the user sees it into <build>/screenshots/frame_page_N.png.
    void screenshots_of_the_four_pages()
    {
        Window& w = *window_;
        w.resize(1400, 860);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (int i = 0; i < 4; ++i) {
            w.switch_page(i);
            // Pending events are processed so the new page is laid out and styled before the
            // capture.
            QCoreApplication::processEvents();
            const QString path = save_screenshot(&w, QStringLiteral("frame_page_%1").arg(i));
            QVERIFY2(!path.isEmpty(), "the screenshot could not be written");
            const QImage shot(path);
            // Dividing by the device pixel ratio gives the size in logical pixels, so the
            // comparison with 1400×860 also holds on scaled displays.
            QCOMPARE(shot.size() / shot.devicePixelRatio(), QSize(1400, 860));
            // The dark sidebar, the blue active button and the page on the window background.
            QVERIFY2(colour_near(shot.pixelColor(120, 760), QColor(QStringLiteral("#071527"))),
                     qPrintable(describe(shot.pixelColor(120, 760))));
            QVERIFY2(colour_near(shot.pixelColor(inside_nav_button(w, i)), QColor(Palette::BLUE)),
                     qPrintable(describe(shot.pixelColor(inside_nav_button(w, i)))));
            QVERIFY2(colour_near(shot.pixelColor(1390, 850), QColor(Palette::BG)),
                     qPrintable(describe(shot.pixelColor(1390, 850))));
        }
    }
};
UI_TEST(FrameTest)

// The two image caches: one read per requested size for the whole run. The window's own
// sizes (24, 40, 52, 64, 130) are left alone, since the caches outlive every test.
class ImageCacheTest : public QObject
{
    Q_OBJECT

    QTemporaryDir base_;
    // Both paths point into base_; each test writes or removes these files itself to control what
    // the caches will read.
    QString logo_;
    QString drop_;

private slots:
    // Only the empty assets folder is created here; no image file exists until a test writes one.
    void initTestCase()
    {
        QVERIFY(base_.isValid());
        QVERIFY(QDir(base_.path()).mkpath(QStringLiteral("assets")));
        logo_ = base_.filePath(QStringLiteral("assets/logo.png"));
        drop_ = base_.filePath(QStringLiteral("assets/drop_icon.png"));
    }

    // The base path is reset before each test, because FrameTest points it at its own folder.
    void init() { set_base_path(base_.path()); }

    void asset_path_joins_without_checking()
    {
        // asset_path only joins the base path and the name, and the file does not need to exist.
        // cleanPath on both sides removes any difference in separators.
        QCOMPARE(QDir::cleanPath(asset_path(QStringLiteral("brak.png"))),
                 QDir::cleanPath(base_.filePath(QStringLiteral("assets/brak.png"))));
        QVERIFY(!QFile::exists(asset_path(QStringLiteral("brak.png"))));
    }

    void scales_to_fit_keeping_the_aspect_ratio_data()
    {
        // The longer side becomes the requested size and the other side scales in proportion:
        // 200×100 at 42 gives 42×21, 100×200 at 46 gives 23×46, and 20×20 is scaled up to 44×44.
        // Every row uses a size never requested before, because a cached size would return its
        // earlier image.
        QTest::addColumn<QSize>("image");
        QTest::addColumn<int>("size");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("wide, scaled down") << QSize(200, 100) << 42 << QSize(42, 21);
        QTest::newRow("small square, scaled up") << QSize(20, 20) << 44 << QSize(44, 44);
        QTest::newRow("tall") << QSize(100, 200) << 46 << QSize(23, 46);
        QTest::newRow("exact size") << QSize(47, 47) << 47 << QSize(47, 47);
    }

    void scales_to_fit_keeping_the_aspect_ratio()
    {
        QFETCH(QSize, image);
        QFETCH(int, size);
        QFETCH(QSize, expected);
        QFile::remove(logo_);
        QVERIFY(write_image(logo_, image.width(), image.height(), Qt::red));
        QCOMPARE(logo_pixmap(size).size(), expected);
    }

    void reads_each_size_once()
    {
        QFile::remove(logo_);
        QVERIFY(write_image(logo_, 64, 64, Qt::red));
        const QPixmap first = logo_pixmap(48);
        QCOMPARE(first.toImage().pixelColor(24, 24), QColor(Qt::red));

        // Replaced: the size asked before keeps its image, a new size reads the new file.
        QFile::remove(logo_);
        QVERIFY(write_image(logo_, 64, 64, Qt::green));
        // An equal cacheKey shows that the same pixmap is returned from memory, not a reload that
        // happens to look the same.
        QCOMPARE(logo_pixmap(48).cacheKey(), first.cacheKey());
        QCOMPARE(logo_pixmap(48).toImage().pixelColor(24, 24), QColor(Qt::red));
        QCOMPARE(logo_pixmap(50).toImage().pixelColor(25, 25), QColor(Qt::green));

        // Removed: both sizes are still answered from memory.
        QVERIFY(QFile::remove(logo_));
        QCOMPARE(logo_pixmap(48).cacheKey(), first.cacheKey());
        // Size 50 was read while the green file existed, so it is answered from memory after the
        // file is gone.
        QVERIFY(!logo_pixmap(50).isNull());
    }

    void missing_at_first_request_stays_missing()
    {
        QFile::remove(logo_);
        // A failed first read is cached too: size 54 stays null after the file appears, while the
        // unused size 56 reads the new 30×30 image and scales it up to 56×56.
        QVERIFY(logo_pixmap(54).isNull());
        QVERIFY(write_image(logo_, 30, 30, Qt::blue));
        QVERIFY(logo_pixmap(54).isNull());
        QCOMPARE(logo_pixmap(56).size(), QSize(56, 56));
    }

    void unloadable_file_gives_null_and_caches_are_separate()
    {
        QFile::remove(logo_);
        QFile::remove(drop_);
        QFile broken(logo_);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a PNG at all");
        broken.close();
        QVERIFY(write_image(drop_, 100, 50, Qt::yellow));

        // The logo file cannot be decoded and gives null, yet the drop icon cache reads its own
        // file at the same size 58. So the two caches are keyed apart, and 100×50 fits 58 as
        // 58×29.
        QVERIFY(logo_pixmap(58).isNull());
        const QPixmap drop = drop_icon_pixmap(58);
        QCOMPARE(drop.size(), QSize(58, 29));
        QCOMPARE(drop.toImage().pixelColor(10, 10), QColor(Qt::yellow));
        QVERIFY(!drop_icon_pixmap(60).isNull());
    }
};
UI_TEST(ImageCacheTest)

// The style sheet: 50 rules in a fixed order, the family inserted unchanged.
class StyleSheetTest : public QObject
{
    Q_OBJECT

    struct Rule
    {
        // selector is the trimmed text before a '{'; body is the text up to the next '}', with
        // line breaks removed.
        QString selector;
        QString body;
    };

    // Splits the sheet into rules; the body loses line breaks and their indentation.
    static QList<Rule> rules_of(const QString& sheet)
    {
        // Each rule runs from the end of the previous rule to the next '{', then to the first '}'
        // after it. Text after the last '}' is ignored, and a '{' inside a body stays in that
        // body, which the check in fifty_rules_in_order catches.
        QList<Rule> rules;
        qsizetype at = 0;
        while (true) {
            const qsizetype open = sheet.indexOf('{', at);
            if (open < 0) break;
            const qsizetype close = sheet.indexOf('}', open);
            if (close < 0) break;
            QString body = sheet.mid(open + 1, close - open - 1);
            // Each newline is removed together with the indentation after it; spaces inside a line
            // stay, so "background: qlineargradient(" keeps its space.
            body.remove(QRegularExpression(QStringLiteral("\\n\\s*")));
            rules.append({sheet.mid(at, open - at).trimmed(), body});
            at = close + 1;
        }
        return rules;
    }

private slots:
    void fifty_rules_in_order()
    {
        const QString sheet = build_style(QStringLiteral("Poppins"));
        // The sheet opens with a line break and closes with "}\n"; the tail check below rules out
        // anything after the last rule.
        QVERIFY(sheet.startsWith('\n'));
        QVERIFY(sheet.endsWith(QStringLiteral("}\n")));
        const QStringList selectors = {
            "QWidget",
            "QMainWindow",
            "QLabel",
            "QScrollArea",
            "QScrollArea > QWidget > QWidget",
            "QScrollBar:vertical",
            "QScrollBar::handle:vertical",
            "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical",
            "#side",
            "#brand",
            "#tag",
            "#sideFooter",
            "#nav,#navActive",
            "#nav",
            "#nav:hover",
            "#navActive",
            "#title",
            "#sub,#detail",
            "#dropZone",
            "#dropIcon",
            "#dropTitle",
            "#dropSub",
            "#dropShield",
            "#primary,#secondary",
            "#primary",
            "#primary:hover",
            "#primary:disabled",
            "#secondary",
            "#secondary:hover",
            "#secondary:disabled",
            "#linkButton",
            "#linkButton:hover",
            "#card",
            "#cardTitle",
            "#empty",
            "#chip",
            "#chipTitle",
            "#metaLabel",
            "#metaValue",
            "#hashValue",
            "#copyBtn",
            "#copyBtn:hover",
            "#issuerIcon",
            "#aboutIcon",
            "#historyRow",
            "QTableWidget",
            "QTableWidget::item",
            "QHeaderView::section",
            "QProgressBar",
            "QProgressBar::chunk",
        };
        const QList<Rule> rules = rules_of(sheet);
        QStringList got;
        for (const Rule& r : rules) got << r.selector;
        // The whole list is compared at once, so a rule that is missing, extra or out of place
        // fails with both lists shown.
        QCOMPARE(got, selectors);
        // Nothing after the last rule but its line break, and no placeholder left over.
        QCOMPARE(sheet.mid(sheet.lastIndexOf('}')), QStringLiteral("}\n"));
        for (const Rule& r : rules) QVERIFY2(!r.body.contains('{'), qPrintable(r.selector));
    }

    void declarations_in_palette_colours_data()
    {
        // order is the 1-based position in the selector list, so order 9 is #side and is compared
        // with rules[8].
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("body");
        QTest::newRow("window gradient")
            << 2
            << "background: qlineargradient(x1:0,y1:0,x2:1,y2:1, stop:0 #050f1f, stop:1 #0a2850)";
        QTest::newRow("sidebar") << 9 << "background:#071527;border-right:1px solid #1c3a63";
        QTest::newRow("tag")
            << 11 << "color:#2387FF;font-size:7.5pt;font-weight:600;letter-spacing:1.4px";
        QTest::newRow("inactive nav") << 14 << "background:transparent;color:#8095b5";
        QTest::newRow("active nav")
            << 16
            << "background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #2387FF, stop:1 "
               "#154f92);color:white;font-weight:600";
        QTest::newRow("drop zone")
            << 19
            << "background: qradialgradient(cx:0.3, cy:0.2, radius:0.9, fx:0.3, fy:0.2,stop:0 "
               "rgba(28,104,191,40), stop:1 transparent), #0D243D;border:1px dashed "
               "#154f92;border-radius:18px;min-height:260px";
        QTest::newRow("drop icon") << 20
                                   << "min-width:64px;max-width:64px;min-height:64px;max-height:"
                                      "64px;qproperty-alignment: AlignCenter;";
        QTest::newRow("card") << 33
                              << "background:#0D243D;border:1px solid "
                                 "#1c3a63;border-radius:16px;margin-top:18px";
        QTest::newRow("hash") << 40
                              << "font-family:\"Consolas\",\"Courier New\",monospace;font-size:"
                                 "8.5pt;color:#8095b5";
        QTest::newRow("progress chunk")
            << 50
            << "background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #2387FF, stop:1 "
               "#154f92);border-radius:3px";
    }

    void declarations_in_palette_colours()
    {
        QFETCH(int, order);
        QFETCH(QString, body);
        const QList<Rule> rules = rules_of(build_style(QStringLiteral("Poppins")));
        // The count is checked first, so a shorter sheet fails here instead of indexing past the
        // end of the list.
        QCOMPARE(rules.size(), 50);
        QCOMPARE(rules[order - 1].body, body);
    }

    void family_is_inserted_unchanged_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("Poppins") << QStringLiteral("Poppins");
        QTest::newRow("with a space") << QStringLiteral("Fancy Font");
        QTest::newRow("Polish letters") << QStringLiteral("Zażółć Gęślą");
        // This row passes only if the family text is inserted as written and not itself treated as
        // a placeholder and replaced.
        QTest::newRow("looks like a placeholder") << QStringLiteral("{BG}");
    }

    void family_is_inserted_unchanged()
    {
        QFETCH(QString, family);
        const QString reference = build_style(QStringLiteral("Poppins"));
        const QList<Rule> rules = rules_of(reference);
        QCOMPARE(rules.size(), 50);
        QCOMPARE(rules[0].body, QStringLiteral("background:#050f1f;color:#F5F8FC;font-family:"
                                               "\"Poppins\",\"Segoe UI Symbol\",\"Segoe UI\";"
                                               "font-size:10pt"));
        // The reference name appears exactly once, so putting it back in place of the quoted
        // family must give the reference sheet exactly.
        QCOMPARE(reference.count(QStringLiteral("Poppins")), 1);

        // The sheet for `family` is the reference with only that one name exchanged, so the
        // family stands quoted, first in rule 1, and nowhere else.
        const QString quoted = QLatin1Char('"') + family + QLatin1Char('"');
        const QString sheet = build_style(family);
        QCOMPARE(sheet.count(quoted), 1);
        // The same offset as in the reference means that no text before the family has changed
        // length.
        QCOMPARE(sheet.indexOf(quoted), reference.indexOf(QStringLiteral("\"Poppins\"")));
        QString normalised = sheet;
        normalised.replace(quoted, QStringLiteral("\"Poppins\""));
        QCOMPARE(normalised, reference);
    }

    void toolkit_applies_the_sheet()
    {
        // Any warning matching "parse" fails the test, so the toolkit must accept the whole sheet
        // without complaint.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("parse")));
        QWidget host;
        host.setStyleSheet(build_style(QStringLiteral("Poppins")));
        const struct
        {
            const char* name;
            QColor text;
        } cases[] = {
            {"tag", QColor(Palette::BLUE)},
            {"sideFooter", QColor(Palette::MUTED)},
            {"brand", QColor(Palette::TEXT)},
            {"cardTitle", QColor(Palette::MUTED)},
        };
        for (const auto& c : cases) {
            auto* label = new QLabel(QStringLiteral("x"), &host);
            label->setObjectName(QString::fromLatin1(c.name));
            // ensurePolished applies the sheet at once; before that, the label's palette would
            // still hold the default colours.
            label->ensurePolished();
            // The sheet's color property sets the WindowText role, which is read here for each
            // object name.
            QCOMPARE(label->palette().color(QPalette::WindowText), c.text);
        }
    }
};
UI_TEST(StyleSheetTest)

// A start without any assets folder. The image caches outlive a test, so this class runs
// in a process of its own (ctest: ui_frame_no_assets) and skips itself elsewhere.
class FrameNoAssetsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir appdata_;
    QTemporaryDir base_;

    // Runs only when UI_TEST_ALONE names this class, because in a shared process the other classes
    // will already have filled the image caches from real assets.
    static bool alone()
    {
        return qEnvironmentVariable("UI_TEST_ALONE") == QStringLiteral("FrameNoAssetsTest");
    }

private slots:
    // No QSKIP here: a skip in initTestCase leaves QtTest skipping every class run after
    // this one in the same process.
    void initTestCase()
    {
        // When not alone it returns without touching APPDATA or the base path, so the classes run
        // after it keep the settings they expect.
        if (!alone()) return;
        QVERIFY(appdata_.isValid());
        QVERIFY(base_.isValid());
        qputenv("APPDATA", QFile::encodeName(appdata_.path()));
        set_base_path(base_.path());
        // The assets folder must be absent, so every image lookup in this process fails from the
        // first request.
        QVERIFY(!QDir(base_.filePath(QStringLiteral("assets"))).exists());
    }

    void window_works_with_fallbacks()
    {
        if (!alone()) {
            QSKIP("runs alone: ui_tests FrameNoAssetsTest with UI_TEST_ALONE=FrameNoAssetsTest");
        }
        Window w(load_embedded_fonts());
        // With no assets the window icon is null, and the brand row shows a text glyph instead of
        // a pixmap.
        QVERIFY(w.windowIcon().isNull());
        QLabel* logo = brand_logo_label(w);
        QVERIFY(logo);
        QCOMPARE(logo->text(), QStringLiteral("◈"));
        QVERIFY(logo->pixmap().isNull());
        // These are the sizes first requested while no logo existed, so the cache answers each of
        // them with null.
        for (int size : {24, 40, 52, 130}) QVERIFY(logo_pixmap(size).isNull());
        QVERIFY(drop_icon_pixmap(64).isNull());

        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Page switching still works when every image is missing.
        for (int i : {1, 2, 3, 0}) {
            w.switch_page(i);
            QCOMPARE(w.stack->currentIndex(), i);
        }
        QVERIFY(!save_screenshot(&w, QStringLiteral("frame_no_assets")).isEmpty());
    }
};
UI_TEST(FrameNoAssetsTest)

#include "test_frame.moc"
