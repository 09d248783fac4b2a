// The verify page: drop zone, recent card, detail chips, short history list and result card;
// starting a verification on a thread of its own.

#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLayout>
#include <QLayoutItem>
#include <QMessageBox>
#include <QProgressBar>
#include <QThread>
#include <algorithm>
#include <optional>
#include <utility>

#include "background_priority.h"
#include "drop_zone.h"
#include "formatting.h"
#include "hidden_while_filled.h"
#include "palette.h"
#include "style_sheet.h"
#include "verdict.h"
#include "window.h"
#include "worker.h"

namespace {

void set_waiting(const DetailChip& chip)
{
    chip.icon->setText(QStringLiteral("○"));
    chip.icon->setStyleSheet(CHIP_MARK_STYLE.arg(Palette::MUTED));
    chip.status->setText(QStringLiteral("Oczekuje"));
    chip.status->setStyleSheet(CHIP_STATUS_STYLE.arg(Palette::MUTED));
    chip.desc->setText(chip.default_desc);
}

// A member of a history entry as text. Entries are stored as read from the file, so any
// shape may turn up: a string is taken as it is, a number or a boolean as its JSON text;
// anything else (absent, null, an array, an object, or an entry that is no object) counts
// as missing. Never throws.
std::optional<QString> member_text(const nlohmann::ordered_json& entry, const char* key)
{
    if (!entry.is_object()) return std::nullopt;
    const auto it = entry.find(key);
    if (it == entry.end()) return std::nullopt;
    if (it->is_string()) return QString::fromStdString(it->get_ref<const std::string&>());
    if (it->is_number() || it->is_boolean()) {
        return QString::fromStdString(
            it->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    }
    return std::nullopt;
}

QLabel* plain_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Names and paths come from the file system or the history file: never read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

Window::~Window()
{
    // A QThread must not be destroyed while it runs. Each run() ends by itself (it only reads
    // one file); quit() makes the thread's event loop end as soon as it returns, and its
    // result, queued to this window, is dropped with the window.
    for (const QPointer<QThread>& running : std::as_const(running_threads_)) {
        if (running.isNull()) continue;
        running->quit();
        running->wait();
    }
}

void Window::clear_layout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once so that the old content is never painted beside the new.
            widget->hide();
            widget->deleteLater();
            delete item;
        } else if (QLayout* nested = item->layout()) {
            clear_layout(nested);
            delete nested;  // the item is the layout itself
        } else {
            delete item;
        }
    }
}

QWidget* Window::build_verify_page()
{
    auto* page = new QFrame();
    auto* root = new QVBoxLayout(page);
    root->setContentsMargins(34, 28, 34, 28);
    root->setSpacing(18);

    // Header.
    auto* header = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    auto* title = new QLabel(QStringLiteral("WERYFIKACJA DOKUMENTU"), page);
    title->setObjectName(QStringLiteral("title"));
    titles->addWidget(title);
    auto* subtitle = new QLabel(
        QStringLiteral(
            "Sprawdź autentyczność i integralność dokumentu podpisanego przez producenta."),
        page);
    subtitle->setObjectName(QStringLiteral("sub"));
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    auto* pick_btn = new QPushButton(QStringLiteral("📁  Wybierz plik"), page);
    pick_btn->setObjectName(QStringLiteral("secondary"));
    pick_btn->setCursor(Qt::PointingHandCursor);
    connect(pick_btn, &QPushButton::clicked, this, [this] { pick(); });
    header->addWidget(pick_btn, 0, Qt::AlignTop);
    root->addLayout(header);

    auto* columns = new QHBoxLayout();
    columns->setSpacing(20);
    auto* left = new QVBoxLayout();
    left->setSpacing(18);
    auto* right = new QVBoxLayout();
    right->setSpacing(18);

    // Drop zone.
    drop = new DropZone(page);
    connect(drop, &DropZone::choose, this, [this] { pick(); });
    connect(drop, &DropZone::dropped, this, [this](const QString& path) { verify(path); });
    shadow(drop);
    left->addWidget(drop);

    // Recent card.
    recent_card = card(QStringLiteral("OSTATNIO WERYFIKOWANY DOKUMENT"));
    auto* recent_layout = static_cast<QVBoxLayout*>(recent_card->layout());
    recent_body =
        new QLabel(QStringLiteral("Brak jeszcze żadnej weryfikacji w tej sesji."), recent_card);
    recent_body->setObjectName(QStringLiteral("sub"));
    recent_body->setWordWrap(true);
    recent_layout->addWidget(recent_body);
    recent_reverify_btn = new QPushButton(QStringLiteral("⟲  Weryfikuj ponownie"), recent_card);
    recent_reverify_btn->setObjectName(QStringLiteral("secondary"));
    recent_reverify_btn->setCursor(Qt::PointingHandCursor);
    recent_reverify_btn->setEnabled(false);
    connect(recent_reverify_btn, &QPushButton::clicked, this, [this] { reverify_last(); });
    recent_layout->addWidget(recent_reverify_btn, 0, Qt::AlignLeft);
    shadow(recent_card);
    left->addWidget(recent_card);

    // Detail chips: chip i sits in row i / 3, column i % 3.
    QFrame* details = card(QStringLiteral("WERYFIKACJE SZCZEGÓŁOWE"));
    auto* grid = new QGridLayout();
    grid->setSpacing(12);
    detail_chips.clear();
    chip_order.clear();
    const QList<ChipSpec>& grid_chips = chip_specs();
    for (qsizetype i = 0; i < grid_chips.size(); ++i) {
        const DetailChip chip = build_detail_chip(grid_chips[i].title, grid_chips[i].default_desc);
        grid->addWidget(chip.frame, static_cast<int>(i / 3), static_cast<int>(i % 3));
        detail_chips.insert(grid_chips[i].key, chip);
        chip_order.append(grid_chips[i].key);
    }
    for (int column = 0; column < 3; ++column) grid->setColumnStretch(column, 1);
    static_cast<QVBoxLayout*>(details->layout())->addLayout(grid);
    shadow(details);
    left->addWidget(details);

    // Short history list.
    mini_history_card = card(QStringLiteral("HISTORIA WERYFIKACJI"));
    auto* mini_layout = static_cast<QVBoxLayout*>(mini_history_card->layout());
    mini_history_layout = new QVBoxLayout();
    mini_history_layout->setSpacing(6);
    mini_layout->addLayout(mini_history_layout);
    auto* all_history =
        new QPushButton(QStringLiteral("Zobacz całą historię   ›"), mini_history_card);
    all_history->setObjectName(QStringLiteral("linkButton"));
    all_history->setCursor(Qt::PointingHandCursor);
    connect(all_history, &QPushButton::clicked, this, [this] { switch_page(1); });
    mini_layout->addWidget(all_history, 0, Qt::AlignRight);
    shadow(mini_history_card);
    left->addWidget(mini_history_card);
    refresh_mini_history();
    left->addStretch();

    // Result card and actions.
    result = card(QStringLiteral("WYNIK WERYFIKACJI"));
    result_layout = static_cast<QVBoxLayout*>(result->layout());
    empty = new QLabel(QStringLiteral("—\n\nWybierz dokument, aby rozpocząć."), result);
    empty->setObjectName(QStringLiteral("empty"));
    empty->setAlignment(Qt::AlignCenter);
    result_layout->addWidget(empty);
    shadow(result);
    right->addWidget(result);

    auto* actions = new QHBoxLayout();
    export_btn = new QPushButton(QStringLiteral("📄  Eksportuj raport"), page);
    export_btn->setObjectName(QStringLiteral("secondary"));
    open_loc_btn = new QPushButton(QStringLiteral("📁  Otwórz lokalizację"), page);
    open_loc_btn->setObjectName(QStringLiteral("primary"));
    for (QPushButton* button : {export_btn, open_loc_btn}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setEnabled(false);
        actions->addWidget(button);
    }
    connect(export_btn, &QPushButton::clicked, this, [this] { export_report(); });
    connect(open_loc_btn, &QPushButton::clicked, this, [this] { open_location(); });
    right->addLayout(actions);
    right->addStretch();

    columns->addLayout(left, 3);
    columns->addLayout(right, 2);
    root->addLayout(columns, 1);

    return wrap_scroll(page);
}

DetailChip Window::build_detail_chip(const QString& title, const QString& default_desc)
{
    DetailChip chip;
    chip.default_desc = default_desc;
    chip.frame = new QFrame();
    chip.frame->setObjectName(QStringLiteral("chip"));
    auto* layout = new QVBoxLayout(chip.frame);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(3);

    chip.icon = new QLabel(chip.frame);
    chip.icon->setObjectName(QStringLiteral("chipIcon"));
    layout->addWidget(chip.icon);

    auto* title_label = new QLabel(title, chip.frame);
    title_label->setObjectName(QStringLiteral("chipTitle"));
    title_label->setWordWrap(true);
    layout->addWidget(title_label);

    chip.desc = new QLabel(chip.frame);
    chip.desc->setObjectName(QStringLiteral("sub"));
    chip.desc->setWordWrap(true);
    layout->addWidget(chip.desc);

    chip.status = new QLabel(chip.frame);
    chip.status->setWordWrap(true);
    layout->addWidget(chip.status);

    set_waiting(chip);
    return chip;
}

void Window::reset_chips()
{
    for (const DetailChip& chip : std::as_const(detail_chips)) set_waiting(chip);
}

void Window::refresh_mini_history()
{
    const HiddenWhileFilled filling(mini_history_card);
    clear_layout(mini_history_layout);
    static const std::vector<nlohmann::ordered_json> no_entries;
    const auto& entries = history ? history->entries() : no_entries;
    if (entries.empty()) {
        auto* none =
            new QLabel(QStringLiteral("Brak jeszcze żadnej weryfikacji."), mini_history_card);
        none->setObjectName(QStringLiteral("sub"));
        mini_history_layout->addWidget(none);
        return;
    }
    const std::size_t shown = std::min<std::size_t>(entries.size(), 3);
    for (std::size_t i = 0; i < shown; ++i) {
        mini_history_layout->addWidget(build_history_row(entries[i]));
    }
}

QWidget* Window::build_history_row(const nlohmann::ordered_json& entry)
{
    const QString dash = QStringLiteral("—");
    const std::optional<QString> status = member_text(entry, "status");
    const QString status_word = status.value_or(dash);
    const QString colour = status_colour(status_word);

    auto* row = new QFrame(mini_history_card);
    row->setObjectName(QStringLiteral("historyRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 6, 4, 6);

    auto* symbol = new QLabel(status_symbol(status_word), row);
    symbol->setStyleSheet(QStringLiteral("color:%1;font-weight:800").arg(colour));
    layout->addWidget(symbol);

    layout->addWidget(plain_label(member_text(entry, "name").value_or(dash), row), 1);

    QLabel* date =
        plain_label(history_date_short(member_text(entry, "verified_at").value_or(QString())), row);
    date->setObjectName(QStringLiteral("sub"));
    layout->addWidget(date);

    QLabel* word = plain_label(status_word, row);
    word->setStyleSheet(QStringLiteral("color:%1;font-weight:700").arg(colour));
    layout->addWidget(word);
    return row;
}

void Window::pick()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Wybierz dokument PDF"), QString(),
                                     QStringLiteral("Dokument PDF (*.pdf)"));
    if (!path.isEmpty()) verify(path);
}

void Window::clear_result()
{
    clear_layout(result_layout);
    // The card's title and placeholder went with the first clearing and never come back.
    empty = nullptr;
}

void Window::verify(const QString& path)
{
    finish_result();
    clear_result();
    reset_chips();
    auto* busy = new QProgressBar(result);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    result_layout->addWidget(busy);

    // The newest request wins: a result that arrives for an older one is dropped unseen and
    // unstored, so the page never shows an older document after a newer one.
    const quint64 serial = ++verification_serial_;

    // The thread is the window's child, so it cannot outlive it; ~Window waits for it.
    auto* new_thread = new QThread(this);
    auto* new_worker = new Worker();
    new_worker->moveToThread(new_thread);
    thread = new_thread;
    worker = new_worker;

    // Below the window's priority, helpers included: on a busy processor the window keeps
    // drawing, and the verification takes what is left.
    connect(new_thread, &QThread::started, new_worker, [new_worker, path] {
        lower_current_thread_priority();
        new_worker->run(path);
    });
    connect(new_worker, &Worker::done, this, [this, serial](const AnalysisResult& analysis) {
        if (serial == verification_serial_) done(analysis);
    });
    connect(new_worker, &Worker::error, this, [this, serial](const QString& message) {
        if (serial == verification_serial_) failed(message);
    });
    // Direct: the worker's own thread ends its loop, with no round trip through the GUI
    // thread (which may be blocked in ~Window, waiting for it).
    connect(new_worker, &Worker::done, new_thread, &QThread::quit, Qt::DirectConnection);
    connect(new_worker, &Worker::error, new_thread, &QThread::quit, Qt::DirectConnection);
    connect(new_thread, &QThread::finished, new_worker, &QObject::deleteLater);
    connect(new_thread, &QThread::finished, new_thread, &QObject::deleteLater);

    running_threads_.removeIf([](const QPointer<QThread>& t) { return t.isNull(); });
    running_threads_.append(new_thread);
    new_thread->start();
}

void Window::reverify_last()
{
    if (!last_verified_path.isEmpty() && QFileInfo::exists(last_verified_path)) {
        verify(last_verified_path);
        return;
    }
    QMessageBox::warning(
        this, QStringLiteral("Plik niedostępny"),
        QStringLiteral("Ostatnio weryfikowany plik nie jest już dostępny pod zapisaną ścieżką."));
}
