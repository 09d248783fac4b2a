#include <QBrush>
#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPalette>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <optional>
#include <string>

#include "formatting.h"
#include "verdict.h"
#include "window.h"

namespace {

const QString DASH = QStringLiteral("—");
// A shade between the card and the hovered buttons of the theme.
const QString ALTERNATE_ROW = QStringLiteral("#0d2038");

// The text of member `key`. The history file may have been edited by hand, so an entry
// that is not an object, a missing member and a member whose value is not a text (null,
// a number, an array...) all count as absent; nothing here throws.
std::optional<QString> text_member(const nlohmann::ordered_json& entry, const std::string& key)
{
    if (!entry.is_object()) return std::nullopt;
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get_ref<const std::string&>());
}

}  // namespace

QWidget* Window::build_history_page()
{
    auto* content = new QFrame();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(34, 28, 34, 28);
    layout->setSpacing(16);

    auto* header = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("HISTORIA WERYFIKACJI"), content);
    title->setObjectName(QStringLiteral("title"));
    header->addWidget(title, 1);
    auto* clear_button = new QPushButton(QStringLiteral("🗑  Wyczyść historię"), content);
    clear_button->setObjectName(QStringLiteral("secondary"));
    clear_button->setCursor(Qt::PointingHandCursor);
    connect(clear_button, &QPushButton::clicked, this, [this] { clear_history(); });
    header->addWidget(clear_button);
    layout->addLayout(header);

    auto* sub = new QLabel(
        QStringLiteral(
            "Pełna lista dokumentów zweryfikowanych w tym Weryfikatorze (zapis lokalny)."),
        content);
    sub->setObjectName(QStringLiteral("sub"));
    layout->addWidget(sub);

    history_table = new QTableWidget(0, 4, content);
    history_table->setHorizontalHeaderLabels({QStringLiteral("Status"), QStringLiteral("Plik"),
                                              QStringLiteral("Numer dokumentu"),
                                              QStringLiteral("Data weryfikacji")});
    QHeaderView* columns = history_table->horizontalHeader();
    columns->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    columns->setSectionResizeMode(1, QHeaderView::Stretch);
    columns->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    columns->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    history_table->verticalHeader()->setVisible(false);
    history_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    history_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    history_table->setAlternatingRowColors(true);
    // The theme gives the table a dark base but no alternate colour, and the toolkit's own
    // is near white: every second row's light text would be unreadable on it.
    QPalette colours = history_table->palette();
    colours.setColor(QPalette::AlternateBase, QColor(ALTERNATE_ROW));
    history_table->setPalette(colours);
    history_table->setShowGrid(false);
    history_table->setSortingEnabled(false);
    layout->addWidget(history_table, 1);

    // Filled on the first visit of the page, not here.
    return wrap_scroll(content);
}

void Window::refresh_history_table()
{
    const auto& entries = history->entries();
    // Setting the count first replaces every row, so repeated refreshes never duplicate.
    history_table->setRowCount(static_cast<int>(entries.size()));
    for (int row = 0; row < static_cast<int>(entries.size()); ++row) {
        const nlohmann::ordered_json& entry = entries[static_cast<std::size_t>(row)];

        const QString status = text_member(entry, "status").value_or(DASH);
        auto* status_item = new QTableWidgetItem(status_symbol(status) + QLatin1Char(' ') + status);
        status_item->setForeground(QBrush(QColor(status_colour(status))));
        history_table->setItem(row, 0, status_item);

        // A present empty name stays empty; only a missing one is marked.
        history_table->setItem(row, 1,
                               new QTableWidgetItem(text_member(entry, "name").value_or(DASH)));

        QString doc_number = text_member(entry, "doc_number").value_or(QString());
        if (doc_number.isEmpty()) doc_number = DASH;
        history_table->setItem(row, 2, new QTableWidgetItem(doc_number));

        history_table->setItem(row, 3,
                               new QTableWidgetItem(history_date_long(
                                   text_member(entry, "verified_at").value_or(QString()))));
    }
}

void Window::clear_history()
{
    if (history->entries().empty()) return;
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Wyczyścić historię?"),
        QStringLiteral("Ta operacja usunie całą lokalną historię weryfikacji. Kontynuować?"),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    // Takes the whole list as it is now, an entry added while the box was open included.
    history->clear();
    refresh_history_table();
    refresh_mini_history();
}
