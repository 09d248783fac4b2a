// The verify page: its widgets as built, the short history list, drag and drop, starting
// and re-starting verifications, and verifications that overlap.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGridLayout>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "drop_zone.h"
#include "palette.h"
#include "ui_test_registry.h"
#include "verify_page_support.h"
#include "window.h"

using fixtures::Sample;
using nlohmann::ordered_json;
using namespace verify_support;

// Registers ordered_json with the meta-type system so that QTest::addColumn and QFETCH can carry
// whole history entries as test data.
Q_DECLARE_METATYPE(ordered_json)

namespace {

// Gathers label texts under root in the order findChildren yields them. isHidden only checks a
// label's own hidden flag, so labels on a window that was never shown still count unless they were
// hidden explicitly.
QStringList visible_label_texts(const QWidget* root)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isHidden()) texts << label->text();
    }
    return texts;
}

// Answers the next modal box and reports its title and text.
struct ModalCloser
{
    // Filled from the box once it is found. They stay as they were if no box appears in time, so
    // callers clear title first when they need to see a new box.
    QString title, text;
    // The timer lambda captures this, and tying it to a child object means a callback still
    // pending when the closer is destroyed is dropped rather than run on freed memory.
    std::unique_ptr<QObject> guard = std::make_unique<QObject>();  // stops the timer with us
    // Polls for the box: the first attempt comes after delay ms, then one every 20 ms, with tries
    // further attempts. The default of 250 allows roughly five seconds. The timer fires from the
    // event loop that a modal box runs, so the call that opened the box returns only after the box
    // is closed here.
    void arm(int delay = 0, int tries = 250)
    {
        QTimer::singleShot(delay, guard.get(), [this, tries] {
            // A missing box and a modal widget that is not a QMessageBox both give null here, and
            // both count as not yet up.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                if (tries > 0) arm(20, tries - 1);  // not up yet
                return;
            }
            // Title and text are read before close, because afterwards the box may be gone.
            title = box->windowTitle();
            text = box->text();
            box->close();
        });
    }
};

// Builds a history entry with a fixed path and empty sha256 and doc_number. ordered_json keeps the
// members in the order written.
ordered_json entry(const char* name, const char* status, const char* verified_at)
{
    return ordered_json{{"name", name},
                        {"path", "/x"},
                        {"sha256", ""},
                        {"status", status},
                        {"verified_at", verified_at},
                        {"doc_number", ""}};
}

}  // namespace

// QtTest calls init before and cleanup after every test function. Each function therefore starts
// with a new Environment and a new Window and never sees another function's history or files.
class VerifyPageTest : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void init() { set_up(); }
    void cleanup() { tear_down(); }

    void builds_the_page_in_its_initial_state()
    {
        Window& w = *window;
        // Index 0 of the stack must be the verify page, so the window opens on it.
        QCOMPARE(w.stack->widget(0), w.page_verify);
        const QStringList texts = visible_label_texts(w.page_verify);
        for (const char* text :
             {"WERYFIKACJA DOKUMENTU", "OSTATNIO WERYFIKOWANY DOKUMENT", "WERYFIKACJE SZCZEGÓŁOWE",
              "HISTORIA WERYFIKACJI", "WYNIK WERYFIKACJI", "Przeciągnij dokument PDF tutaj",
              "lub wybierz plik z dysku", "Brak jeszcze żadnej weryfikacji.",
              "Brak jeszcze żadnej weryfikacji w tej sesji."}) {
            // The second argument names the missing text in the failure message.
            QVERIFY2(texts.contains(QString::fromUtf8(text)), text);
        }
        QVERIFY(texts.contains(QStringLiteral(
            "Sprawdź autentyczność i integralność dokumentu podpisanego przez producenta.")));
        QVERIFY(w.empty != nullptr);
        QCOMPARE(w.empty->text(), QStringLiteral("—\n\nWybierz dokument, aby rozpocząć."));
        QCOMPARE(w.empty->objectName(), QStringLiteral("empty"));

        // Buttons: both actions and the re-verify button start disabled.
        QCOMPARE(w.export_btn->text(), QStringLiteral("📄  Eksportuj raport"));
        QCOMPARE(w.open_loc_btn->text(), QStringLiteral("📁  Otwórz lokalizację"));
        QCOMPARE(w.export_btn->objectName(), QStringLiteral("secondary"));
        QCOMPARE(w.open_loc_btn->objectName(), QStringLiteral("primary"));
        QVERIFY(!w.export_btn->isEnabled());
        QVERIFY(!w.open_loc_btn->isEnabled());
        QCOMPARE(w.recent_reverify_btn->text(), QStringLiteral("⟲  Weryfikuj ponownie"));
        QVERIFY(!w.recent_reverify_btn->isEnabled());
        QStringList button_texts;
        // Collects the texts of every push button on the page, nested ones included, so each
        // expected button only has to exist somewhere.
        for (const QPushButton* b : w.page_verify->findChildren<QPushButton*>()) {
            button_texts << b->text();
        }
        for (const char* text :
             {"📁  Wybierz plik", "Wybierz plik PDF", "Zobacz całą historię   ›"}) {
            QVERIFY2(button_texts.contains(QString::fromUtf8(text)), text);
        }

        // Six chips in grid order, each in its grid place and waiting.
        const struct
        {
            // key is the detail_chips key; row and column give its grid cell; title and desc are
            // the texts the chip must show while waiting.
            const char* key;
            int row, column;
            const char* title;
            const char* desc;
        } chips[] = {
            {"integrity", 0, 0, "Integralność treści",
             "Treść dokumentu nie została zmieniona od podpisania."},
            {"signature", 0, 1, "Podpis kryptograficzny",
             "Podpis kryptograficzny jest prawidłowy."},
            {"trust", 0, 2, "Certyfikat producenta", "Certyfikat pochodzi od Vermiko."},
            {"structure", 1, 0, "Ważność certyfikatu", "Certyfikat jest w okresie ważności."},
            {"encryption", 1, 1, "Szyfrowanie dokumentu", "Informacja o szyfrowaniu dokumentu."},
            {"coverage", 1, 2, "Zakres podpisu", "Zakres pliku objęty podpisem."},
        };
        // Both containers must hold exactly the six keys of the table, with no extra chip.
        QCOMPARE(w.chip_order.size(), 6);
        QCOMPARE(w.detail_chips.size(), 6);
        // Reaches the grid through the integrity chip: its frame's parent widget, that widget's
        // layout, then the layout's second item. If that layout gains or loses an item in front,
        // the cast yields null and the next check fails.
        auto* grid = qobject_cast<QGridLayout*>(w.detail_chips.value(QStringLiteral("integrity"))
                                                    .frame->parentWidget()
                                                    ->layout()
                                                    ->itemAt(1)
                                                    ->layout());
        QVERIFY(grid != nullptr);
        for (int i = 0; i < 6; ++i) {
            const auto& c = chips[i];
            // chip_order must list the keys in the table's order, row by row.
            QCOMPARE(w.chip_order[i], QString::fromUtf8(c.key));
            const DetailChip chip = w.detail_chips.value(QString::fromUtf8(c.key));
            QVERIFY(chip.frame != nullptr);
            // Each chip must sit in its own cell, for example trust at row 0, column 2.
            QCOMPARE(grid->itemAtPosition(c.row, c.column)->widget(), chip.frame);
            QCOMPARE(chip.frame->objectName(), QStringLiteral("chip"));
            QCOMPARE(chip.icon->objectName(), QStringLiteral("chipIcon"));
            QCOMPARE(chip.desc->objectName(), QStringLiteral("sub"));
            QCOMPARE(chip.default_desc, QString::fromUtf8(c.desc));
            // A chip is waiting when its icon, status colour and text, and its default description
            // all match what chip_waiting expects.
            QVERIFY(chip_waiting(chip));
            auto* title = chip.frame->findChild<QLabel*>(QStringLiteral("chipTitle"));
            QVERIFY(title != nullptr);
            QCOMPARE(title->text(), QString::fromUtf8(c.title));
        }
        // Equal stretch keeps the three columns the same width.
        for (int column = 0; column < 3; ++column) QCOMPARE(grid->columnStretch(column), 1);

        // Exactly the drop zone and the four cards carry a shadow.
        QList<QWidget*> shadowed;
        // A graphics effect on a widget is taken as its shadow. Four of the five holders are named
        // below, and the count pins down that exactly one more widget carries one.
        for (QWidget* widget : w.page_verify->findChildren<QWidget*>()) {
            if (widget->graphicsEffect() != nullptr) shadowed << widget;
        }
        QCOMPARE(shadowed.size(), 5);
        QVERIFY(shadowed.contains(w.drop));
        QVERIFY(shadowed.contains(w.recent_card));
        QVERIFY(shadowed.contains(w.result));
        QVERIFY(shadowed.contains(w.mini_history_card));

        // The link opens the history page.
        QPushButton* link = w.page_verify->findChild<QPushButton*>(QStringLiteral("linkButton"));
        QVERIFY(link != nullptr);
        // Clicking the link must switch the stack to index 1.
        link->click();
        QCOMPARE(w.stack->currentIndex(), 1);
    }

    // Each row below runs the test function once. Columns: the stored entry, then the expected
    // symbol, name, date, status and colour.
    void history_row_shows_each_kind_of_entry_data()
    {
        QTest::addColumn<ordered_json>("stored");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("colour");

        // A full timestamp is shown as day.month.year, hour:minute, and the seconds are dropped.
        QTest::newRow("correct") << entry("a.pdf", "Poprawny", "2025-01-31T14:25:01") << "✓"
                                 << "a.pdf"
                                 << "31.01.2025, 14:25"
                                 << "Poprawny" << Palette::GREEN;
        // A date without a time shows as midnight.
        QTest::newRow("warning") << entry("b.pdf", "Ostrzeżenie", "2025-01-31") << "⚠"
                                 << "b.pdf"
                                 << "31.01.2025, 00:00"
                                 << "Ostrzeżenie" << Palette::AMBER;
        // A date that does not parse is shown exactly as stored.
        QTest::newRow("error") << entry("c.pdf", "Błąd", "wczoraj") << "✕"
                               << "c.pdf"
                               << "wczoraj"
                               << "Błąd" << Palette::RED;
        // The offset is not applied: 14:25 at +05:00 still shows as 14:25.
        QTest::newRow("invalid") << entry("d.pdf", "Nieprawidłowy", "2025-01-31T14:25:01+05:00")
                                 << "✕"
                                 << "d.pdf"
                                 << "31.01.2025, 14:25"
                                 << "Nieprawidłowy" << Palette::RED;
        // Any status other than the two known words gets the cross and red, and an empty date
        // stays empty.
        QTest::newRow("other word") << entry("e.pdf", "inny", "") << "✕"
                                    << "e.pdf"
                                    << ""
                                    << "inny" << Palette::RED;
        // Status matching is case sensitive, so a lower-case "poprawny" is not read as correct.
        QTest::newRow("letter case counts") << entry("f.pdf", "poprawny", "") << "✕"
                                            << "f.pdf"
                                            << ""
                                            << "poprawny" << Palette::RED;
        // A missing name or status shows as a dash, while a missing date shows as an empty string.
        QTest::newRow("members missing") << ordered_json::object() << "✕"
                                         << "—"
                                         << ""
                                         << "—" << Palette::RED;
        // Tags in a name must appear literally, which the row ensures by showing the name as plain
        // text.
        QTest::newRow("markup in a name stays text") << entry("<b>x</b>.pdf", "Poprawny", "") << "✓"
                                                     << "<b>x</b>.pdf"
                                                     << ""
                                                     << "Poprawny" << Palette::GREEN;
        // Numbers and booleans are turned into their text: 7 gives "7", true gives "true", and the
        // number 20250131 becomes that date text unchanged.
        QTest::newRow("numbers and booleans as their text")
            << ordered_json{{"name", 7}, {"status", true}, {"verified_at", 20250131}} << "✕"
            << "7"
            << "20250131"
            << "true" << Palette::RED;
        // Null, array and object values count as missing, just like absent members.
        QTest::newRow("null, array and object members are missing")
            << ordered_json{{"name", nullptr},
                            {"status", ordered_json::array({"Poprawny"})},
                            {"verified_at", ordered_json{{"t", 1}}}}
            << "✕"
            << "—"
            << ""
            << "—" << Palette::RED;
        // An entry that is not an object at all is shown as if every member were missing.
        QTest::newRow("entry is a string") << ordered_json("Poprawny") << "✕"
                                           << "—"
                                           << ""
                                           << "—" << Palette::RED;
        QTest::newRow("entry is a number") << ordered_json(42) << "✕"
                                           << "—"
                                           << ""
                                           << "—" << Palette::RED;
        QTest::newRow("entry is null") << ordered_json() << "✕"
                                       << "—"
                                       << ""
                                       << "—" << Palette::RED;
    }
    void history_row_shows_each_kind_of_entry()
    {
        QFETCH(ordered_json, stored);
        QFETCH(QString, symbol);
        QFETCH(QString, name);
        QFETCH(QString, date);
        QFETCH(QString, status);
        QFETCH(QString, colour);

        // The test owns the built row through unique_ptr, which deletes it at the end of each data
        // row.
        std::unique_ptr<QWidget> row(window->build_history_row(stored));
        QCOMPARE(row->objectName(), QStringLiteral("historyRow"));
        const MiniRow read = read_row(row.get());
        QCOMPARE(read.symbol, symbol);
        QCOMPARE(read.name, name);
        QCOMPARE(read.date, date);
        QCOMPARE(read.status, status);
        // The two style sheets share the row's colour and differ only in weight, 800 for the
        // symbol and 700 for the status.
        QCOMPARE(read.symbol_style, QStringLiteral("color:%1;font-weight:800").arg(colour));
        QCOMPARE(read.status_style, QStringLiteral("color:%1;font-weight:700").arg(colour));
        // The second layout item is the name label. Plain text format is what keeps markup from
        // being rendered.
        auto* name_label = qobject_cast<QLabel*>(row->layout()->itemAt(1)->widget());
        QCOMPARE(name_label->textFormat(), Qt::PlainText);
    }

    void short_list_shows_the_three_newest_entries()
    {
        Window& w = *window;
        // With no history, the layout holds one item, the empty-list text, and no rows.
        QCOMPARE(mini_rows(w).size(), 0);
        QCOMPARE(w.mini_history_layout->count(), 1);

        // Odd i is stored as a warning and even i as correct, so doc9 shows the warning sign and
        // doc8 the tick.
        for (int i = 0; i < 10; ++i) {
            const QByteArray name = "doc" + QByteArray::number(i) + ".pdf";
            w.history->add(
                entry(name.constData(), i % 2 ? "Ostrzeżenie" : "Poprawny", "2025-01-31T14:25:01"));
        }
        w.refresh_mini_history();
        // Deferred deletions run here so that counts reflect only the widgets now shown.
        settle();
        // The empty-list text has left the layout, and only three rows remain of the ten entries.
        QCOMPARE(w.mini_history_layout->count(), 3);
        const QList<MiniRow> rows = mini_rows(w);
        QCOMPARE(rows.size(), 3);
        // Newest first: doc9, added last, heads the list, followed by doc8 and doc7.
        QCOMPARE(rows[0].name, QStringLiteral("doc9.pdf"));
        QCOMPARE(rows[0].symbol, QStringLiteral("⚠"));
        QCOMPARE(rows[1].name, QStringLiteral("doc8.pdf"));
        QCOMPARE(rows[1].symbol, QStringLiteral("✓"));
        QCOMPARE(rows[2].name, QStringLiteral("doc7.pdf"));
        QVERIFY(!visible_label_texts(w.mini_history_card)
                     .contains(QStringLiteral("Brak jeszcze żadnej weryfikacji.")));

        // Rebuilding again leaves no leftover rows behind.
        w.refresh_mini_history();
        settle();
        // Counts every historyRow frame under the card, not just those in the layout, so rows from
        // the earlier rebuild must really be deleted.
        QCOMPARE(w.mini_history_card->findChildren<QFrame*>(QStringLiteral("historyRow")).size(),
                 3);

        // Clearing the history and rebuilding brings the empty-list text back.
        w.history->clear();
        w.refresh_mini_history();
        settle();
        QCOMPARE(mini_rows(w).size(), 0);
        QVERIFY(visible_label_texts(w.mini_history_card)
                    .contains(QStringLiteral("Brak jeszcze żadnej weryfikacji.")));
    }

    void short_list_survives_a_history_file_of_odd_shapes()
    {
        // The window is destroyed first so that the new one reads the file while it is being made;
        // env, and with it APPDATA, stays.
        window.reset();
        QFile file(history_file_path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Four elements: a number, a string, an object with an array name and a numeric status,
        // and an object with a name only.
        file.write(R"([7, "tekst", {"name": ["x"], "status": 3.5}, {"name": "ok.pdf"}])");
        file.close();
        make_window();

        // Rows follow file order for the first three elements: 7, then "tekst", then the object.
        // The fourth element falls past the three-row limit.
        const QList<MiniRow> rows = mini_rows(*window);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].name, QStringLiteral("—"));
        QCOMPARE(rows[1].status, QStringLiteral("—"));
        QCOMPARE(rows[2].name, QStringLiteral("—"));
        // The numeric status shows as "3.5" but, being no known word, still gets the cross.
        QCOMPARE(rows[2].status, QStringLiteral("3.5"));
        QCOMPARE(rows[2].symbol, QStringLiteral("✕"));
    }

    void drop_zone_takes_the_first_pdf_data()
    {
        // A name without "://" becomes a local file in the documents folder, while one with it is
        // used as a URL unchanged.
        QTest::addColumn<QStringList>("urls");  // local names, or full URLs with a scheme
        QTest::addColumn<QString>("taken");     // empty: refused

        QTest::newRow("text file alone") << QStringList{"notes.txt"} << QString();
        // The extension match ignores case, and files before the first PDF are skipped.
        QTest::newRow("text file then upper-case pdf")
            << QStringList{"notes.txt", "Umowa.PDF"} << "Umowa.PDF";
        QTest::newRow("two pdf files") << QStringList{"a.pdf", "b.pdf"} << "a.pdf";
        QTest::newRow("mixed case extension") << QStringList{"x.Pdf"} << "x.Pdf";
        // A PDF that is not a local file is passed over in favour of the next local one.
        QTest::newRow("remote pdf is no local file")
            << QStringList{"https://example.com/a.pdf", "c.pdf"} << "c.pdf";
        QTest::newRow("remote pdf alone") << QStringList{"https://example.com/a.pdf"} << QString();
        // Only the final extension counts.
        QTest::newRow("pdf only inside the name") << QStringList{"a.pdf.txt"} << QString();
        QTest::newRow("no urls") << QStringList{} << QString();
    }
    void drop_zone_takes_the_first_pdf()
    {
        QFETCH(QStringList, urls);
        QFETCH(QString, taken);

        const QString folder = env->documents();
        QList<QUrl> list;
        for (const QString& u : urls) {
            list << (u.contains(QStringLiteral("://")) ? QUrl(u)
                                                       : QUrl::fromLocalFile(folder + '/' + u));
        }
        QMimeData mime;
        mime.setUrls(list);

        // A bare DropZone, with no window, so only its own event handling is under test.
        DropZone zone;
        QSignalSpy dropped(&zone, &DropZone::dropped);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Events are created accepted, so they are reset here. isAccepted then reflects only the
        // zone's own decision.
        enter.ignore();
        QApplication::sendEvent(&zone, &enter);
        QCOMPARE(enter.isAccepted(), !taken.isEmpty());

        // The drop is sent even after a refused enter, so the drop handler must do its own
        // filtering.
        QDropEvent drop_event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&zone, &drop_event);
        if (taken.isEmpty()) {
            QCOMPARE(dropped.count(), 0);
        } else {
            QCOMPARE(dropped.count(), 1);
            // The signal carries the local path, folder plus "/" plus the taken name.
            QCOMPARE(dropped[0][0].toString(), folder + '/' + taken);
        }
    }

    void a_drop_verifies_only_the_first_pdf()
    {
        Window& w = *window;
        // Four bytes in a non-PDF file that sits first in the drop.
        const QString notes = env->write_bytes({'n', 'o', 't', 'e'}, QStringLiteral("notes.txt"));
        const QString umowa = env->write(Sample::Genuine, QStringLiteral("Umowa.PDF"));
        const QString other = env->write(Sample::Tampered, QStringLiteral("Inna.pdf"));

        // Only the drop zone takes drops anywhere on the page.
        QVERIFY(!w.acceptDrops());
        QList<QWidget*> takers;
        for (QWidget* widget : w.page_verify->findChildren<QWidget*>()) {
            if (widget->acceptDrops()) takers << widget;
        }
        QCOMPARE(takers, QList<QWidget*>{w.drop});

        QMimeData only_notes;
        only_notes.setUrls({QUrl::fromLocalFile(notes)});
        // A drag holding only the text file must be refused on enter.
        QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &only_notes, Qt::LeftButton,
                                Qt::NoModifier);
        refused.ignore();
        QApplication::sendEvent(w.drop, &refused);
        QVERIFY(!refused.isAccepted());

        QMimeData mime;
        mime.setUrls(
            {QUrl::fromLocalFile(notes), QUrl::fromLocalFile(umowa), QUrl::fromLocalFile(other)});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        enter.ignore();
        QApplication::sendEvent(w.drop, &enter);
        QVERIFY(enter.isAccepted());

        // The spy exists before the drop so that a fast finish is not missed.
        QSignalSpy finished(&w, &Window::verification_finished);
        QDropEvent drop_event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.drop, &drop_event);
        QVERIFY(finished.wait(60000));
        QVERIFY(w.last_result.has_value());
        // The first PDF in the list is verified, not the tampered one after it.
        QCOMPARE(w.last_result->name, QStringLiteral("Umowa.PDF"));
        QCOMPARE(w.history->entries().size(), std::size_t{1});
        // Worker threads are gone once their objects are deleted, which may happen a little after
        // the finished signal.
        QTRY_VERIFY(w.findChildren<QThread*>().isEmpty());
        // One finish proves the second PDF was never verified.
        QCOMPARE(finished.count(), 1);
    }

    void verify_shows_the_busy_bar_and_keeps_the_previous_state()
    {
        Window& w = *window;
        const QString genuine =
            env->write(Sample::Genuine, QStringLiteral("VK_20250131_142501.pdf"));
        // A first full verification sets the state that the second run must leave alone.
        QVERIFY(verify_and_wait(w, genuine));
        const QString recent = w.recent_body->text();
        const auto rows_before = mini_rows(w).size();

        QSignalSpy finished(&w, &Window::verification_finished);
        // Started without waiting, so the page is caught mid-run.
        w.verify(genuine);
        // The newest pair is held at once; a small file may be done, and the pair freed, as
        // soon as deferred deletions run.
        QVERIFY(!w.thread.isNull());
        QVERIFY(!w.worker.isNull());
        settle();
        // While it runs: the card holds the busy bar alone; the chips wait; everything else
        // is as the previous verification left it.
        QCOMPARE(w.result_layout->count(), 1);
        auto* busy = qobject_cast<QProgressBar*>(w.result_layout->itemAt(0)->widget());
        QVERIFY(busy != nullptr);
        // Minimum and maximum both 0 make the bar an indeterminate busy indicator.
        QCOMPARE(busy->minimum(), 0);
        QCOMPARE(busy->maximum(), 0);
        QVERIFY(!busy->isTextVisible());
        for (const DetailChip& chip : std::as_const(w.detail_chips)) QVERIFY(chip_waiting(chip));
        // The actions, last_result, the recent card and the short list all keep the first run's
        // values until the new one finishes.
        QVERIFY(w.export_btn->isEnabled());
        QVERIFY(w.open_loc_btn->isEnabled());
        QVERIFY(w.last_result.has_value());
        QCOMPARE(w.recent_body->text(), recent);
        QCOMPARE(mini_rows(w).size(), rows_before);

        QVERIFY(finished.wait(60000));
        settle();
        // The history records the second run only when it finishes.
        QCOMPARE(w.history->entries().size(), std::size_t{2});
        QTRY_VERIFY(w.findChildren<QThread*>().isEmpty());
    }

    void title_and_placeholder_are_gone_for_good()
    {
        Window& w = *window;
        const QString genuine = env->write(Sample::Genuine, QStringLiteral("a.pdf"));
        // The card title is shown before any verification.
        QVERIFY(visible_label_texts(w.result).contains(QStringLiteral("WYNIK WERYFIKACJI")));
        // A second round checks that rebuilding the card does not bring the title or placeholder
        // back.
        for (int round = 0; round < 2; ++round) {
            QVERIFY(verify_and_wait(w, genuine));
            const QStringList texts = visible_label_texts(w.result);
            QVERIFY(!texts.contains(QStringLiteral("WYNIK WERYFIKACJI")));
            QVERIFY(!texts.contains(QStringLiteral("—\n\nWybierz dokument, aby rozpocząć.")));
            // Lookup by object name proves the widgets were deleted, not merely hidden, since
            // settle already ran.
            QVERIFY(w.result->findChild<QLabel*>(QStringLiteral("empty")) == nullptr);
            QVERIFY(w.result->findChild<QLabel*>(QStringLiteral("cardTitle")) == nullptr);
            QVERIFY(texts.contains(QStringLiteral("DOKUMENT POPRAWNY")));
        }
    }

    void reverify_runs_again_or_warns_when_the_file_is_gone()
    {
        Window& w = *window;
        ModalCloser closer;

        // Nothing verified yet: the warning, nothing else.
        closer.arm();
        w.reverify_last();
        QCOMPARE(closer.title, QStringLiteral("Plik niedostępny"));
        QCOMPARE(closer.text,
                 QStringLiteral(
                     "Ostatnio weryfikowany plik nie jest już dostępny pod zapisaną ścieżką."));
        // The warning leaves the empty placeholder in place.
        QVERIFY(w.empty != nullptr);

        const QString path = env->write(Sample::Genuine, QStringLiteral("VK_20250131_142501.pdf"));
        QVERIFY(verify_and_wait(w, path));
        // The stored path is cleaned and in native separators, so it may differ in form from the
        // path passed in.
        QCOMPARE(w.last_verified_path, QDir::toNativeSeparators(QDir::cleanPath(path)));
        QVERIFY(w.recent_reverify_btn->isEnabled());

        // The file is still there: the button verifies it again.
        QSignalSpy finished(&w, &Window::verification_finished);
        w.recent_reverify_btn->click();
        QVERIFY(finished.wait(60000));
        settle();
        // The re-run adds a second history entry.
        QCOMPARE(w.history->entries().size(), std::size_t{2});

        // Removed: the warning, and the page stays exactly as it was.
        QVERIFY(QFile::remove(path));
        const QStringList before = result_texts(w);
        const QString recent = w.recent_body->text();
        // Cleared so that the check below proves a new box appeared.
        closer.title.clear();
        closer.arm();
        w.recent_reverify_btn->click();
        QCOMPARE(closer.title, QStringLiteral("Plik niedostępny"));
        settle();
        // After the warning, the result card, the recent card, the history, the chips and the
        // actions are all unchanged.
        QCOMPARE(result_texts(w), before);
        QCOMPARE(w.recent_body->text(), recent);
        QCOMPARE(w.history->entries().size(), std::size_t{2});
        QVERIFY(w.last_result.has_value());
        QCOMPARE(w.detail_chips.value(QStringLiteral("integrity")).status->text(),
                 QStringLiteral("✓ Poprawna"));
        QVERIFY(w.export_btn->isEnabled());
    }

    void the_newest_of_overlapping_verifications_wins()
    {
        Window& w = *window;
        const QString tampered = env->write(Sample::Tampered, QStringLiteral("stary.pdf"));
        const QString not_pdf = env->write(Sample::NotPdf, QStringLiteral("zly.pdf"));
        const QString expired = env->write(Sample::Expired, QStringLiteral("wygasly.pdf"));
        const QString genuine = env->write(Sample::Genuine, QStringLiteral("nowy.pdf"));

        QSignalSpy finished(&w, &Window::verification_finished);
        // Four starts back to back, each begun while the earlier ones still run, so only the last,
        // genuine file may count.
        w.verify(tampered);
        w.verify(not_pdf);
        w.verify(expired);
        w.verify(genuine);
        // Returns at the first finished signal, whichever run sends it; the checks below prove
        // which one it was.
        QVERIFY(finished.wait(60000));
        // Every older thread ends and is deleted; none of their results shows or is stored.
        QTRY_VERIFY_WITH_TIMEOUT(w.findChildren<QThread*>().isEmpty(), 60000);
        // Delivers any queued signals from older workers before counting, so a late stale finish
        // would show in the count.
        QCoreApplication::processEvents();
        settle();
        QCOMPARE(finished.count(), 1);
        QVERIFY(w.last_result.has_value());
        QCOMPARE(w.last_result->name, QStringLiteral("nowy.pdf"));
        QVERIFY(result_texts(w).contains(QStringLiteral("DOKUMENT POPRAWNY")));
        QCOMPARE(w.history->entries().size(), std::size_t{1});
        QCOMPARE(w.history->entries()[0]["name"].get<std::string>(), std::string("nowy.pdf"));
        // QPointer members read null once the objects they track are deleted, so the finished
        // run's pair is gone too.
        QVERIFY(w.thread.isNull());
        QVERIFY(w.worker.isNull());
    }

    void closing_the_window_while_a_verification_runs()
    {
        const QString genuine = env->write(Sample::Genuine, QStringLiteral("a.pdf"));
        // Two starts leave an older thread still running beside the newest one.
        window->verify(genuine);
        window->verify(genuine);
        // QPointers track deletion without owning, so they can be checked after the window is
        // gone.
        QPointer<QThread> thread = window->thread;
        QPointer<Worker> worker = window->worker;
        QVERIFY(!thread.isNull());
        window.reset();  // waits for both threads; must neither crash nor abort
        // The thread is gone as soon as the window's destruction returns.
        QVERIFY(thread.isNull());
        // The worker may be deleted later through deferred deletion, so the check retries.
        QTRY_VERIFY(worker.isNull());
        make_window();  // for cleanup
    }
};

// Adds the class to the registry that the test runner walks; the moc include supplies the
// meta-object code for a Q_OBJECT class declared in a source file.
UI_TEST(VerifyPageTest)
#include "test_verify_page.moc"
