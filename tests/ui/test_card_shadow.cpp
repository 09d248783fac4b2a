// The cards' cached drop shadow against Qt's own: the same picture whatever the card shows
// (within one step of rounding: the shadow and the card are put together before they go on
// the page), blurred anew only when the card's outline changes.

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "card_shadow.h"
#include "ui_test_registry.h"

namespace {

// A dark page with one rounded card on it, holding a label and (when asked) a progress bar.
struct Scene
{
    std::unique_ptr<QWidget> page = std::make_unique<QWidget>();
    QFrame* card = new QFrame(page.get());
    QLabel* label = new QLabel(QStringLiteral("Brak jeszcze żadnej weryfikacji."), card);
    QProgressBar* bar = new QProgressBar(card);

    explicit Scene(QGraphicsDropShadowEffect* effect)
    {
        page->setFixedSize(420, 280);
        page->setStyleSheet(
            QStringLiteral("QWidget { background: #0b1220; }"
                           "QFrame#card { background: #16213a;"
                           " border: 1px solid #2a3a5a; border-radius: 14px; }"
                           "QLabel { background: transparent; color: #e8eefc; }"));
        card->setObjectName(QStringLiteral("card"));
        card->setGeometry(40, 30, 300, 160);
        label->setGeometry(20, 20, 260, 40);
        bar->setGeometry(20, 100, 260, 20);
        bar->setValue(10);
        effect->setBlurRadius(28);
        effect->setOffset(0, 6);
        effect->setColor(Qt::black);
        card->setGraphicsEffect(effect);
    }

    QImage picture() const
    {
        return page->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
};

// The largest difference of any channel of any pixel.
int largest_difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            for (const int shift : {0, 8, 16, 24}) {
                const int d = int((pa[x] >> shift) & 0xFF) - int((pb[x] >> shift) & 0xFF);
                largest = std::max(largest, std::abs(d));
            }
        }
    }
    return largest;
}

}  // namespace

class CardShadowTest : public QObject
{
    Q_OBJECT

private slots:
    void same_picture_as_qts_shadow_and_blurred_only_for_a_new_outline()
    {
        auto* cached = new CardShadow();
        Scene ours(cached);
        Scene qts(new QGraphicsDropShadowEffect());

        const QImage first = ours.picture();
        QVERIFY(largest_difference(first, qts.picture()) <= 1);
        QCOMPARE(cached->blurs(), 1);
        // The shadow is there: below the card the page is darker than far away from it.
        QVERIFY(qGray(first.pixel(190, 200)) < qGray(first.pixel(400, 270)));

        // New contents, same outline: no new blur, and the picture Qt would draw.
        const struct
        {
            const char* what;
            std::function<void(Scene&)> change;
        } changes[] = {
            {"text", [](Scene& s) { s.label->setText(QStringLiteral("✓ Poprawny — zażółć")); }},
            {"progress", [](Scene& s) { s.bar->setValue(70); }},
            {"busy bar", [](Scene& s) { s.bar->setRange(0, 0); }},
            {"text again", [](Scene& s) { s.label->setText(QStringLiteral("✕ Niepoprawny")); }},
        };
        for (const auto& c : changes) {
            c.change(ours);
            c.change(qts);
            const QImage picture = ours.picture();
            QVERIFY2(largest_difference(picture, qts.picture()) <= 1, c.what);
            QVERIFY2(largest_difference(picture, first) > 0, c.what);
            QCOMPARE(cached->blurs(), 1);
        }

        // A new outline of another width is blurred anew; going back to the one before is not,
        // as a card that shows a result and then waits again goes back and forth.
        const auto outline = [&](QRect geometry, int blurs, const char* what) {
            for (Scene* s : {&ours, &qts}) s->card->setGeometry(geometry);
            QVERIFY2(largest_difference(ours.picture(), qts.picture()) <= 1, what);
            QVERIFY2(cached->blurs() == blurs, what);
        };
        const QRect first_outline = ours.card->geometry();
        const QRect wider(30, 20, 340, 200);
        const QRect narrower(50, 40, 280, 140);
        outline(wider, 2, "wider");
        outline(first_outline, 2, "back to the first");
        outline(wider, 2, "wider again");
        // A repaint with nothing changed draws from the cache as well.
        QVERIFY(largest_difference(ours.picture(), qts.picture()) <= 1);
        QCOMPARE(cached->blurs(), 2);
        // Two outlines are kept: a third one pushes out the oldest.
        outline(narrower, 3, "narrower");
        outline(wider, 3, "wider, still kept");
        outline(first_outline, 4, "the first, pushed out");

        // A shadow that replaces this one on the same card takes its outlines along.
        auto* next = new CardShadow();
        next->setBlurRadius(28);
        next->setOffset(0, 6);
        next->setColor(Qt::black);
        next->take_outlines(*cached);
        ours.card->setGraphicsEffect(next);  // deletes `cached`
        QVERIFY(largest_difference(ours.picture(), qts.picture()) <= 1);
        QCOMPARE(next->blurs(), 0);
        for (Scene* s : {&ours, &qts}) s->card->setGeometry(wider);
        QVERIFY(largest_difference(ours.picture(), qts.picture()) <= 1);
        QCOMPARE(next->blurs(), 0);

        // An outline that differs only in a few rows (rounder corners, same size) is told
        // apart as well, and later changes on it are drawn from the new blur.
        for (Scene* s : {&ours, &qts}) {
            s->page->setStyleSheet(
                s->page->styleSheet().replace(QStringLiteral("14px"), QStringLiteral("40px")));
        }
        QVERIFY(largest_difference(ours.picture(), qts.picture()) <= 1);
        QCOMPARE(next->blurs(), 1);
        for (Scene* s : {&ours, &qts}) s->label->setText(QStringLiteral("Rogi bardziej okrągłe"));
        QVERIFY(largest_difference(ours.picture(), qts.picture()) <= 1);
        QCOMPARE(next->blurs(), 1);
    }

    // A card that only grows or shrinks in height gets a shadow stretched from a known
    // outline of its width, the same picture as Qt's, without a blur; the exact blur follows
    // on a later turn of the event loop, and the picture stays the same.
    void a_card_changing_height_only_is_stretched_then_blurred_data()
    {
        QTest::addColumn<int>("known");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("background");
        QTest::newRow("taller") << 160 << 220 << "#0b1220";
        QTest::newRow("taller by one row") << 160 << 161 << "#0b1220";
        QTest::newRow("much taller, from a short card") << 60 << 233 << "#0b1220";
        QTest::newRow("shorter") << 200 << 121 << "#0b1220";
        QTest::newRow("much shorter") << 240 << 50 << "#0b1220";
        // On a white page every step of the shadow's shading shows.
        QTest::newRow("taller, white page") << 80 << 201 << "#ffffff";
        QTest::newRow("shorter, white page") << 201 << 100 << "#ffffff";
    }

    void a_card_changing_height_only_is_stretched_then_blurred()
    {
        QFETCH(int, known);
        QFETCH(int, height);
        QFETCH(QString, background);
        auto* cached = new CardShadow();
        Scene ours(cached);
        Scene qts(new QGraphicsDropShadowEffect());
        for (Scene* s : {&ours, &qts}) {
            s->page->setStyleSheet(
                s->page->styleSheet().replace(QStringLiteral("#0b1220"), background));
            s->card->setGeometry(40, 30, 300, known);
        }
        QVERIFY(largest_difference(ours.picture(), qts.picture()) <= 1);
        QCOMPARE(cached->blurs(), 1);
        QVERIFY(!cached->stretched());

        for (Scene* s : {&ours, &qts}) s->card->setGeometry(40, 30, 300, height);
        const QImage expected = qts.picture();
        const QImage stretched = ours.picture();
        QVERIFY(largest_difference(stretched, expected) <= 1);
        QCOMPARE(cached->blurs(), 1);
        QVERIFY(cached->stretched());
        // The card changes while it waits: drawn on the stretched shadow as well.
        for (Scene* s : {&ours, &qts}) s->label->setText(QStringLiteral("Czeka na swoją kolej"));
        QVERIFY(largest_difference(ours.picture(), qts.picture()) <= 1);
        QCOMPARE(cached->blurs(), 1);

        // Its turn comes; the next drawing blurs it.
        QTRY_VERIFY((ours.picture(), cached->blurs() == 2));
        QVERIFY(!cached->stretched());
        QVERIFY(largest_difference(ours.picture(), qts.picture()) <= 1);
        QCOMPARE(cached->blurs(), 2);
    }

    // Cards stretched together get their exact blurs on turns of their own: blurs are what
    // makes a turn of the event loop long.
    void stretched_cards_are_blurred_one_per_turn()
    {
        std::vector<std::unique_ptr<Scene>> scenes;
        std::vector<CardShadow*> effects;
        for (int i = 0; i < 3; ++i) {
            effects.push_back(new CardShadow());
            scenes.push_back(std::make_unique<Scene>(effects.back()));
            scenes.back()->page->move(40 + 440 * i, 40);
            scenes.back()->page->show();
        }
        const auto blurs = [&] {
            int sum = 0;
            for (const CardShadow* e : effects) sum += e->blurs();
            return sum;
        };
        QTRY_COMPARE(blurs(), 3);
        for (auto& s : scenes) s->card->setGeometry(40, 30, 300, 210);
        QTRY_VERIFY(std::all_of(effects.begin(), effects.end(),
                                [](const CardShadow* e) { return e->stretched(); }));
        QCOMPARE(blurs(), 3);
        QElapsedTimer waited;
        waited.start();
        while (blurs() < 6 && waited.elapsed() < 10000) {
            const int before = blurs();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QVERIFY(blurs() - before <= 1);
        }
        QCOMPARE(blurs(), 6);
        for (const CardShadow* e : effects) QVERIFY(!e->stretched());
    }
};

UI_TEST(CardShadowTest)
#include "test_card_shadow.moc"
