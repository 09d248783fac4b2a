/*
 * These Qt tests check the history page of Window. Each test fills the history, either through a
 * HistoryStore made before the window or through window.history, then selects page 1 and inspects
 * the table built from the stored entries. The table is rebuilt only when the page is selected,
 * newest entry first, so every check comes after switch_page(1) or a click on the page's
 * navigation button. Each test gets a fresh app-data folder from init, which cleanup drops, so the
 * history file starts absent. The clearing tests answer the confirmation box through ModalDriver
 * and compare the file's bytes before and after.
 */
#include <QColor>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <nlohmann/json.hpp>
#include <optional>

#include "history_store.h"
#include "pages_test_support.h"
#include "palette.h"
#include "screenshot.h"
#include "ui_test_registry.h"
#include "window.h"

using nlohmann::ordered_json;

namespace {

// Builds a history entry with the six members in a fixed order. The path is the name under a fixed
// folder and the digest is 64 'a' characters, so rows differ only in status, name, number and
// date.
ordered_json entry(const char* status, const char* name, const char* doc_number,
                   const char* verified_at)
{
    return ordered_json{{"name", name},
                        {"path", std::string("C:\\Dokumenty\\") + name},
                        {"sha256", std::string(64, 'a')},
                        {"status", status},
                        {"verified_at", verified_at},
                        {"doc_number", doc_number}};
}

// Gives "<missing>" when the file cannot be opened, so a check against "[]" or earlier bytes fails
// visibly instead of matching an empty read.
QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Collects the texts of one row across every column. A cell with no item yields "<no item>" rather
// than dereferencing null, and that text then shows up in the failure message.
QStringList row_texts(const QTableWidget* table, int row)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem* item = table->item(row, column);
        texts << (item == nullptr ? QStringLiteral("<no item>") : item->text());
    }
    return texts;
}

}  // namespace

class HistoryPageTest : public QObject
{
    Q_OBJECT

private:
    // Made in init and dropped in cleanup, so no test sees a history file left by another.
    AppDataFolder appdata_;

    // The store's file inside the app-data folder, read back to check what clearing wrote or kept.
    QString history_file() const
    {
        return appdata_.filePath(QStringLiteral("VermikoWeryfikator/historia_weryfikacji.json"));
    }

private slots:
    void init() { QVERIFY(appdata_.make()); }
    void cleanup() { appdata_.drop(); }

    void builtPageHasAnEmptyReadOnlyRowTable()
    {
        // A stored history is not shown until the page is first visited.
        {
            // The store only exists inside this block, so both entries are added before the Window
            // below is constructed.
            HistoryStore store;
            store.add(entry("Poprawny", "a.pdf", "VK-1", "2025-02-03T09:15:42"));
            store.add(entry("Błąd", "b.pdf", "VK-2", "2025-02-04T10:00:00"));
        }
        Window window;
        QTableWidget* table = window.history_table;
        QVERIFY(table != nullptr);
        QVERIFY(window.page_history->isAncestorOf(table));
        QCOMPARE(table->rowCount(), 0);
        QCOMPARE(table->columnCount(), 4);
        QStringList headers;
        for (int c = 0; c < 4; ++c) headers << table->horizontalHeaderItem(c)->text();
        QCOMPARE(headers, (QStringList{"Status", "Plik", "Numer dokumentu", "Data weryfikacji"}));
        const QHeaderView* columns = table->horizontalHeader();
        QCOMPARE(columns->sectionResizeMode(0), QHeaderView::ResizeToContents);
        QCOMPARE(columns->sectionResizeMode(1), QHeaderView::Stretch);
        QCOMPARE(columns->sectionResizeMode(2), QHeaderView::ResizeToContents);
        QCOMPARE(columns->sectionResizeMode(3), QHeaderView::ResizeToContents);
        QVERIFY(table->verticalHeader()->isHidden());
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(table->alternatingRowColors());
        QVERIFY(!table->showGrid());
        QVERIFY(!table->isSortingEnabled());

        // Each label must appear exactly once on the page; a duplicate or missing label makes the
        // size check fail before the object name is read.
        QCOMPARE(labels_with_text(window.page_history, "HISTORIA WERYFIKACJI").size(), 1);
        QCOMPARE(labels_with_text(window.page_history, "HISTORIA WERYFIKACJI")[0]->objectName(),
                 QStringLiteral("title"));
        const auto sub = labels_with_text(
            window.page_history,
            "Pełna lista dokumentów zweryfikowanych w tym Weryfikatorze (zapis lokalny).");
        QCOMPARE(sub.size(), 1);
        QCOMPARE(sub[0]->objectName(), QStringLiteral("sub"));
        QVERIFY(!sub[0]->wordWrap());
        QPushButton* clear = button_with_text(window.page_history, "🗑  Wyczyść historię");
        QVERIFY(clear != nullptr);
        QCOMPARE(clear->objectName(), QStringLiteral("secondary"));
        QCOMPARE(clear->cursor().shape(), Qt::PointingHandCursor);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Only this switch fills the table, which was empty until now even though two entries were
        // stored.
        window.switch_page(1);
        QCOMPARE(table->rowCount(), 2);

        // Alternate rows stay dark under the light text of the theme (both rows, drawn).
        const QImage drawn = table->viewport()->grab().toImage();
        for (int row = 0; row < 2; ++row) {
            const QRect name_cell = table->visualItemRect(table->item(row, 1));
            // Samples a pixel 4 px inside the right edge of the stretched name cell, past the
            // short file name, so it reads background rather than glyphs. Lightness runs 0–255,
            // and under 80 counts as dark.
            const QColor background =
                drawn.pixelColor(name_cell.right() - 4, name_cell.center().y());
            QVERIFY2(background.lightness() < 80,
                     qPrintable(QStringLiteral("row %1: %2").arg(row).arg(background.name())));
        }

        // Neither a double-click nor typing opens an editor; a click selects the whole row.
        const QRect cell = table->visualItemRect(table->item(1, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        const QModelIndexList selected = table->selectionModel()->selectedIndexes();
        // A click on one cell selects four indexes, one per column, and all of them must be in row
        // 1.
        QCOMPARE(selected.size(), 4);
        for (const QModelIndex& index : selected) QCOMPARE(index.row(), 1);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::keyClicks(table, "xyz");
        QTest::keyClick(table, Qt::Key_F2);
        QVERIFY(table->findChildren<QLineEdit*>().isEmpty());
        // The store puts each addition first, so row 1 holds a.pdf, the first of the two added.
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral("a.pdf"));  // the older entry
    }

    // Checks the text and status colour of each row for well-formed and malformed entries.
    void showsEveryEntryShape()
    {
        // What each odd entry shows. Entries that are not objects, and members whose value is
        // not a text, count as missing: "—" for status, name and number, an empty date.
        const struct
        {
            const char* name;
            ordered_json entry;
            QStringList cells;
            // Expected colour of the status cell only, compared through QColor with the item's
            // foreground brush.
            QString colour;
        } kCases[] = {
            {"store's own form",
             entry("Poprawny", "VK_1.pdf", "VK-1", "2025-02-03T09:15:42"),
             {"✓ Poprawny", "VK_1.pdf", "VK-1", "03.02.2025, 09:15:42"},
             Palette::GREEN},
            {"warning",
             entry("Ostrzeżenie", "w.pdf", "VK-2", "2025-02-03"),
             {"⚠ Ostrzeżenie", "w.pdf", "VK-2", "03.02.2025, 00:00:00"},
             Palette::AMBER},
            {"invalid",
             entry("Nieprawidłowy", "n.pdf", "VK-3", "2025-02-03T09:15:42.5+02:00"),
             {"✕ Nieprawidłowy", "n.pdf", "VK-3", "03.02.2025, 09:15:42"},
             Palette::RED},
            {"error",
             entry("Błąd", "e.pdf", "VK-4", "2025-12-31T23:59:59Z"),
             {"✕ Błąd", "e.pdf", "VK-4", "31.12.2025, 23:59:59"},
             Palette::RED},
            {"lower-case word",
             entry("poprawny", "l.pdf", "VK-5", "wczoraj"),
             {"✕ poprawny", "l.pdf", "VK-5", "wczoraj"},
             Palette::RED},
            {"empty texts", entry("", "", "", ""), {"✕ ", "", "—", ""}, Palette::RED},
            {"members missing", ordered_json::object(), {"✕ —", "—", "—", ""}, Palette::RED},
            {"null number",
             ordered_json{{"status", "Poprawny"}, {"doc_number", nullptr}},
             {"✓ Poprawny", "—", "—", ""},
             Palette::GREEN},
            {"values not texts",
             ordered_json{
                 {"status", 1}, {"name", 42}, {"doc_number", true}, {"verified_at", 20250203}},
             {"✕ —", "—", "—", ""},
             Palette::RED},
            {"nested values",
             ordered_json{{"status", ordered_json::array({"Poprawny"})},
                          {"name", ordered_json{{"x", "y"}}},
                          {"verified_at", nullptr}},
             {"✕ —", "—", "—", ""},
             Palette::RED},
            {"number entry", ordered_json(5), {"✕ —", "—", "—", ""}, Palette::RED},
            {"text entry", ordered_json("Poprawny"), {"✕ —", "—", "—", ""}, Palette::RED},
            {"null entry", ordered_json(nullptr), {"✕ —", "—", "—", ""}, Palette::RED},
            {"array entry",
             ordered_json::array({"Poprawny", "a.pdf"}),
             {"✕ —", "—", "—", ""},
             Palette::RED},
            {"Polish letters and a space for the T",
             entry("Poprawny", "Umowa_źródło.pdf", "VK-ŻÓŁĆ", "2025-02-03 09:15:42"),
             {"✓ Poprawny", "Umowa_źródło.pdf", "VK-ŻÓŁĆ", "2025-02-03 09:15:42"},
             Palette::GREEN},
        };
        // Dates are traced through these expectations. "2025-02-03" shows as 00:00:00.
        // "…09:15:42.5+02:00" shows 09:15:42 with the fraction and offset dropped. "wczoraj" and
        // the space-separated form are shown exactly as stored.
        Window window;
        // The store puts each addition first; adding in reverse keeps the table's order.
        for (auto it = std::rbegin(kCases); it != std::rend(kCases); ++it) {
            window.history->add(it->entry);
        }
        window.switch_page(1);
        QTableWidget* table = window.history_table;
        // Every case gives exactly one row, including entries that are not objects at all.
        QCOMPARE(table->rowCount(), static_cast<int>(std::size(kCases)));
        for (int row = 0; row < table->rowCount(); ++row) {
            const auto& c = kCases[row];
            const QString where = QStringLiteral("row %1: %2").arg(row).arg(c.name);
            // An empty name shows as "" while an empty number shows as "—", so the two columns
            // treat empty text differently.
            QVERIFY2(row_texts(table, row) == c.cells,
                     qPrintable(where + ": " + row_texts(table, row).join(" | ")));
            QVERIFY2(table->item(row, 0)->foreground().color() == QColor(c.colour),
                     qPrintable(where));
            // Only the status column is coloured.
            for (int column = 1; column < 4; ++column) {
                QVERIFY2(table->item(row, column)->foreground().style() == Qt::NoBrush,
                         qPrintable(where));
            }
        }
    }

    // Checks that selecting the page again rebuilds the table rather than appending to it.
    void selectingThePageAgainRefreshesWithoutDuplicates()
    {
        Window window;
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
            window.history->add(entry("Poprawny", name, "VK-1", "2025-02-03T09:15:42"));
        }
        window.switch_page(1);
        QCOMPARE(window.history_table->rowCount(), 3);
        // Clicking the navigation button of the page already shown rebuilds the table. The count
        // staying at 3 shows that the rows are replaced.
        window.nav_buttons[1]->click();
        QCOMPARE(window.history_table->rowCount(), 3);
        // Newest first: c.pdf, added last, is on top and a.pdf is at the bottom.
        QCOMPARE(window.history_table->item(0, 1)->text(), QStringLiteral("c.pdf"));
        QCOMPARE(window.history_table->item(2, 1)->text(), QStringLiteral("a.pdf"));

        // An entry stored while the page is shown appears only at the next selection.
        window.history->add(entry("Ostrzeżenie", "d.pdf", "VK-2", "2025-02-04T08:00:00"));
        // Adding to the store does not touch the table; the count stays 3 until the next
        // selection.
        QCOMPARE(window.history_table->rowCount(), 3);
        window.nav_buttons[1]->click();
        QCOMPARE(window.history_table->rowCount(), 4);
        QCOMPARE(row_texts(window.history_table, 0),
                 (QStringList{"⚠ Ostrzeżenie", "d.pdf", "VK-2", "04.02.2025, 08:00:00"}));
        QCOMPARE(row_texts(window.history_table, 3),
                 (QStringList{"✓ Poprawny", "a.pdf", "VK-1", "03.02.2025, 09:15:42"}));
    }

    // Gives four rows for each page that has a clear button, eight rows in all. The "empty
    // history" rows answer Yes, yet no box may appear at all.
    void clearing_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("answer");  // QMessageBox::StandardButton, NoButton: Escape
        QTest::addColumn<bool>("cleared");
        for (int page : {1, 2}) {
            const char* from = page == 1 ? "history page" : "settings page";
            QTest::addRow("%s, empty history", from) << page << 0 << int(QMessageBox::Yes) << false;
            QTest::addRow("%s, Yes", from) << page << 2 << int(QMessageBox::Yes) << true;
            QTest::addRow("%s, No", from) << page << 2 << int(QMessageBox::No) << false;
            QTest::addRow("%s, Escape", from) << page << 2 << int(QMessageBox::NoButton) << false;
        }
    }

    // Clicks the clear button on the given page and checks the box, the stored list, the file and
    // the table for each answer.
    void clearing()
    {
        QFETCH(int, page);
        QFETCH(int, entries);
        QFETCH(int, answer);
        QFETCH(bool, cleared);

        Window window;
        for (int i = 0; i < entries; ++i) {
            window.history->add(entry("Poprawny", "a.pdf", "VK-1", "2025-02-03T09:15:42"));
        }
        AnalysisResult kept;
        kept.name = QStringLiteral("kept.pdf");
        // A last result is set so that the end of the test can show clearing leaves it untouched.
        window.last_result = kept;
        // The table was filled by a visit; clearing from settings must empty it unseen.
        window.switch_page(1);
        window.switch_page(page);
        QCOMPARE(window.history_table->rowCount(), entries);
        // Bytes of the file before clearing, which a refused clear must leave exactly as they
        // were.
        const QByteArray before = read_all(history_file());

        QWidget* source = page == 1 ? window.page_history : window.page_settings;
        QPushButton* clear = button_with_text(source, "🗑  Wyczyść historię");
        QVERIFY(clear != nullptr);
        ModalDriver driver;
        // Only one answer is queued, so a second box would have nothing to answer and would show
        // up in seen.
        driver.box_answers = {QMessageBox::StandardButton(answer)};
        clear->click();

        // With nothing stored, clicking asks nothing and writes nothing. The file never existed,
        // so it must still be absent.
        if (entries == 0) {
            QVERIFY(driver.seen.isEmpty());
            QVERIFY2(!QFile::exists(history_file()), "nothing may be written");
            return;
        }
        QCOMPARE(driver.seen.size(), 1);
        const SeenModal box = driver.seen[0];
        QVERIFY(!box.file_dialog);
        QCOMPARE(box.parent, &window);
        QCOMPARE(box.icon, QMessageBox::Question);
        QCOMPARE(box.title, QStringLiteral("Wyczyścić historię?"));
        QCOMPARE(
            box.text,
            QStringLiteral("Ta operacja usunie całą lokalną historię weryfikacji. Kontynuować?"));
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);

        if (cleared) {
            QVERIFY(window.history->entries().empty());
            // A cleared store writes an empty JSON array rather than deleting the file.
            QCOMPARE(read_all(history_file()), QByteArray("[]"));
            QCOMPARE(window.history_table->rowCount(), 0);
            // The short history list elsewhere in the window also falls back to its empty-history
            // text.
            QCOMPARE(layout_label_texts(window.mini_history_layout),
                     QStringList{"Brak jeszcze żadnej weryfikacji."});
        } else {
            QCOMPARE(window.history->entries().size(), std::size_t(entries));
            QCOMPARE(read_all(history_file()), before);
            QCOMPARE(window.history_table->rowCount(), entries);
        }
        // Only the history changes.
        QVERIFY(window.last_result.has_value());
        QCOMPARE(window.last_result->name, QStringLiteral("kept.pdf"));
        // Clearing must not change the page: the stack stays on the page the button was pressed
        // on.
        QCOMPARE(window.stack->currentIndex(), page);
    }

    // Checks that an entry stored while the box is open is removed along with the rest.
    void entryStoredWhileAskingIsClearedToo()
    {
        Window window;
        window.history->add(entry("Poprawny", "a.pdf", "VK-1", "2025-02-03T09:15:42"));
        ModalDriver driver;
        driver.box_answers = {QMessageBox::Yes};
        // Runs while the box is open, before Yes is given, and adds a second entry behind the
        // question.
        driver.before_box_answer = [&window](const SeenModal&) {
            window.history->add(entry("Błąd", "late.pdf", "VK-2", "2025-02-03T09:15:43"));
        };
        window.clear_history();
        QCOMPARE(driver.seen.size(), 1);
        // Both entries are gone, the one stored while asking included, so clearing happens after
        // the answer is given.
        QVERIFY(window.history->entries().empty());
        QCOMPARE(read_all(history_file()), QByteArray("[]"));
    }

    // Saves a picture of the history page holding six varied rows.
    void screenshotOfTheHistoryPage()
    {
        Window window;
        const struct
        {
            const char* status;
            const char* name;
            const char* number;
            const char* at;
        } kRows[] = {
            {"Błąd", "skan_umowy.pdf", "", "2025-01-28T16:02:11"},
            {"Nieprawidłowy", "VK_20250129_081500.pdf", "VK-20250129-081500",
             "2025-01-29T08:20:05"},
            {"Ostrzeżenie", "VK_20240610_120000.pdf", "VK-20240610-120000", "2025-01-30T11:45:00"},
            {"Poprawny", "VK_20250130_093000.pdf", "VK-20250130-093000", "2025-01-30T12:01:30"},
            {"Ostrzeżenie", "Umowa_źródło.pdf", "", "2025-01-31T09:10:10"},
            {"Poprawny", "VK_20250131_142501.pdf", "VK-20250131-142501", "2025-02-03T09:15:42"},
        };
        // Added oldest first, so the newest, from 3 February, ends up in the top row.
        for (const auto& r : kRows) window.history->add(entry(r.status, r.name, r.number, r.at));
        // A fixed window size keeps the picture the same from run to run.
        window.resize(1400, 860);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.switch_page(1);
        QCOMPARE(window.history_table->rowCount(), 6);
        // A short wait lets the shown table finish painting before the window is grabbed.
        QTest::qWait(50);
        // save_screenshot returns a non-empty string when it succeeds, which is all this test
        // checks.
        QVERIFY(!save_screenshot(&window, QStringLiteral("history_page")).isEmpty());
    }
};

UI_TEST(HistoryPageTest)
#include "test_history_page.moc"
