// The end of a verification: verdict, chips, result panel, recent card and history entry.

#include <QClipboard>
#include <QGraphicsEffect>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "formatting.h"
#include "hidden_while_filled.h"
#include "palette.h"
#include "style_sheet.h"
#include "verdict.h"
#include "window.h"

namespace {

// The ring around the verdict's glyph and the coloured title.
void add_badge_title_note(QVBoxLayout* layout, QWidget* parent, const QString& glyph,
                          const QString& title, const QString& colour, const QString& note)
{
    auto* badge = new QLabel(glyph, parent);
    badge->setObjectName(QStringLiteral("resultBadge"));
    badge->setFixedSize(96, 96);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(
        QStringLiteral("color:%1;font-size:28pt;font-weight:700;border:3px solid %1;"
                       "border-radius:48px;background:rgba(255,255,255,12);")
            .arg(colour));
    layout->addWidget(badge, 0, Qt::AlignHCenter);

    auto* title_label = new QLabel(title, parent);
    title_label->setStyleSheet(
        QStringLiteral("font-size:13.5pt;font-weight:600;letter-spacing:0.3px;color:%1")
            .arg(colour));
    title_label->setAlignment(Qt::AlignCenter);
    title_label->setWordWrap(true);
    layout->addWidget(title_label);

    // The note may be the verifier's or the job's own text: shown as it is, never as markup.
    auto* note_label = new QLabel(note, parent);
    note_label->setObjectName(QStringLiteral("sub"));
    note_label->setTextFormat(Qt::PlainText);
    note_label->setWordWrap(true);
    note_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(note_label);
}

// Deletes the items of `layout` from `first` on, with their widgets and nested layouts, at
// once: they were never shown, so nothing can still refer to them.
void delete_items_from(QLayout* layout, int first)
{
    while (layout->count() > first) {
        QLayoutItem* item = layout->takeAt(first);
        if (QLayout* nested = item->layout()) {
            delete_items_from(nested, 0);
            delete nested;  // the item is the layout itself
        } else {
            delete item->widget();
            delete item;
        }
    }
}

}  // namespace

void Window::done(const AnalysisResult& analysis)
{
    finish_result();
    const Verdict verdict = verdict_for(analysis.verification);
    {
        const HiddenWhileFilled filling(result);
        clear_result();
        last_result = analysis;
        render_result_panel(verdict.glyph, verdict.title, verdict.colour, verdict.note, analysis);
        export_btn->setEnabled(true);
        open_loc_btn->setEnabled(true);
        shadow(result);
    }
    save_history_entry(analysis, verdict.status);
    result->update();

    // The rest of the page follows a card at a time, each on a turn of the event loop of its
    // own: laid out and drawn apart, the parts leave the window answering in between, and the
    // verdict comes first. A timer, not a posted call, so that input and timers due go first.
    // Whatever changes the page next shows what is still waiting first.

    // The error verdict leaves the chips waiting, as verify() left them.
    if (!verdict.is_error) {
        rest_of_result_.push_back([this, analysis] {
            for (const ChipOutcome& chip : chip_outcomes(analysis.verification)) {
                set_chip(chip.key, chip.ok, chip.word_ok, chip.word_bad, chip.desc_ok,
                         chip.desc_bad);
            }
        });
    }
    rest_of_result_.push_back(
        [this, analysis, verdict] { update_recent_card(analysis, verdict.status); });
    rest_of_result_.push_back([this] {
        refresh_mini_history();
        emit verification_finished();
    });
    rest_timer_->start();
}

void Window::show_next_part()
{
    if (rest_of_result_.empty()) return;
    const std::function<void()> part = std::move(rest_of_result_.front());
    rest_of_result_.pop_front();
    if (!rest_of_result_.empty()) rest_timer_->start();
    part();
}

void Window::finish_result()
{
    while (!rest_of_result_.empty()) show_next_part();
    rest_timer_->stop();
}

void Window::failed(const QString& message)
{
    finish_result();
    {
        const HiddenWhileFilled filling(result);
        clear_result();
        reset_chips();
        last_result.reset();
        show_state(QStringLiteral("✕"), QStringLiteral("WERYFIKACJA NIEUDANA"), Palette::RED,
                   message);
        export_btn->setEnabled(false);
        open_loc_btn->setEnabled(false);
        shadow(result);
    }
    result->update();
    emit verification_finished();
}

void Window::set_chip(const QString& key, bool ok, const QString& word_ok, const QString& word_bad,
                      const QString& desc_ok, const QString& desc_bad)
{
    const auto it = detail_chips.constFind(key);
    if (it == detail_chips.constEnd()) return;
    const DetailChip& chip = *it;
    const QString colour = ok ? Palette::GREEN : Palette::RED;
    const QString mark = ok ? QStringLiteral("✓") : QStringLiteral("✕");
    chip.icon->setText(mark);
    chip.icon->setStyleSheet(CHIP_MARK_STYLE.arg(colour));
    chip.status->setText(mark + QLatin1Char(' ') + (ok ? word_ok : word_bad));
    chip.status->setStyleSheet(CHIP_STATUS_STYLE.arg(colour));
    const QString& desc = ok ? desc_ok : desc_bad;
    if (!desc.isEmpty()) chip.desc->setText(desc);
}

void Window::render_result_panel(const QString& glyph, const QString& title, const QString& colour,
                                 const QString& note, const AnalysisResult& analysis)
{
    add_badge_title_note(result_layout, result, glyph, title, colour, note);

    // The producer is named for every verdict.
    auto* issuer = new QHBoxLayout();
    auto* issuer_icon = new QLabel(result);
    issuer_icon->setObjectName(QStringLiteral("issuerIcon"));
    issuer_icon->setAlignment(Qt::AlignCenter);
    const QPixmap logo = logo_pixmap(24);
    if (logo.isNull()) {
        issuer_icon->setText(QStringLiteral("◈"));
    } else {
        issuer_icon->setPixmap(logo);
    }
    issuer->addWidget(issuer_icon);
    auto* issuer_text = new QVBoxLayout();
    issuer_text->setSpacing(0);
    auto* issuer_label = new QLabel(QStringLiteral("WYSTAWCA (PRODUCENT)"), result);
    issuer_label->setObjectName(QStringLiteral("metaLabel"));
    issuer_text->addWidget(issuer_label);
    auto* issuer_name = new QLabel(APP, result);
    issuer_name->setStyleSheet(QStringLiteral("font-weight:600"));
    issuer_text->addWidget(issuer_name);
    issuer->addLayout(issuer_text);
    issuer->addStretch();
    result_layout->addLayout(issuer);

    const VerificationResult& v = analysis.verification;
    const QString dash = QStringLiteral("—");
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    result_layout->addLayout(grid);
    build_meta_row(grid, 0, QStringLiteral("Numer dokumentu"),
                   analysis.doc_number.isEmpty() ? dash : analysis.doc_number);
    build_meta_row(grid, 1, QStringLiteral("Data utworzenia"), created_text(analysis.created));
    build_meta_row(grid, 2, QStringLiteral("Data podpisania"),
                   signing_date_text(v, analysis.created));
    build_meta_row(grid, 3, QStringLiteral("Algorytm podpisu"), signature_algorithm_text(v));
    build_meta_row(grid, 4, QStringLiteral("Algorytm skrótu"),
                   v.hash_algorithm.empty() ? dash : QString::fromStdString(v.hash_algorithm));

    add_hash_row(analysis.sha256);
}

QHBoxLayout* Window::add_hash_row(const QString& sha256)
{
    auto* hash_row = new QHBoxLayout();
    auto* hash_column = new QVBoxLayout();
    hash_column->setSpacing(2);
    auto* hash_label = new QLabel(QStringLiteral("HASH (SHA-256)"), result);
    hash_label->setObjectName(QStringLiteral("metaLabel"));
    hash_column->addWidget(hash_label);
    auto* hash_value = new QLabel(sha256, result);
    hash_value->setObjectName(QStringLiteral("hashValue"));
    hash_value->setTextFormat(Qt::PlainText);
    hash_value->setWordWrap(true);
    hash_column->addWidget(hash_value);
    hash_row->addLayout(hash_column, 1);
    auto* copy = new QPushButton(QStringLiteral("⧉"), result);
    copy->setObjectName(QStringLiteral("copyBtn"));
    copy->setToolTip(QStringLiteral("Kopiuj hash do schowka"));
    copy->setCursor(Qt::PointingHandCursor);
    // Each panel copies the hash of its own result, whatever is verified later.
    connect(copy, &QPushButton::clicked, copy,
            [sha256] { QGuiApplication::clipboard()->setText(sha256); });
    hash_row->addWidget(copy, 0, Qt::AlignTop);
    result_layout->addLayout(hash_row);
    return hash_row;
}

void Window::reserve_result_width()
{
    // A SHA-256 has no place to wrap, so a result makes the card as wide as its hash row.
    // Reserved from the start, that width keeps the page's columns where they are when a
    // result appears or goes, and spares every card on the page a new shadow each time.
    QHBoxLayout* probe = add_hash_row(QStringLiteral("0123456789abcdef").repeated(4));
    for (QWidget* widget : result->findChildren<QWidget*>()) widget->ensurePolished();
    result->ensurePolished();
    result_layout->invalidate();
    const int width = result->minimumSizeHint().width();
    result_layout->removeItem(probe);
    delete_items_from(probe, 0);
    delete probe;
    result->setMinimumWidth(width);
    draw_sample_result();
}

void Window::draw_sample_result()
{
    // The first result drawn loads the fonts, sizes and glyphs of the result card; drawn
    // once off screen at start-up, a sample leaves them loaded, so that the first real
    // result does not stall the window while that happens.
    AnalysisResult sample;
    sample.sha256 = QStringLiteral("0123456789abcdef").repeated(4);
    sample.doc_number = QStringLiteral("VK-20250131-142501");
    sample.created = QDateTime(QDate(2025, 1, 31), QTime(14, 25, 1), Qt::UTC);
    VerificationResult& v = sample.verification;
    v.signature_present = true;
    v.signature_cryptographically_valid = v.content_intact = v.certificate_matches_producer =
        v.certificate_currently_valid = v.is_encrypted = v.signature_covers_file = true;
    v.hash_algorithm = "SHA-256";
    v.sig_mechanism = "RSA";
    v.key_size_bits = 3072;
    v.signing_time = std::chrono::sys_seconds(std::chrono::seconds(1738333501));
    const Verdict verdict = verdict_for(v);
    const int before = result_layout->count();
    render_result_panel(verdict.glyph, verdict.title, verdict.colour, verdict.note, sample);
    for (const QString& mark : {QStringLiteral("✓"), QStringLiteral("✕")}) {
        auto* chip_mark = new QLabel(mark, result);
        chip_mark->setStyleSheet(CHIP_MARK_STYLE.arg(Palette::GREEN));
        result_layout->addWidget(chip_mark);
        auto* chip_word = new QLabel(mark + QStringLiteral(" Poprawna"), result);
        chip_word->setStyleSheet(CHIP_STATUS_STYLE.arg(Palette::GREEN));
        result_layout->addWidget(chip_word);
    }
    QImage canvas(result->sizeHint().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    // The card alone: its shadow is made for the outlines the page really shows.
    QGraphicsEffect* const shadow_effect = result->graphicsEffect();
    if (shadow_effect) shadow_effect->setEnabled(false);
    result->render(&canvas);
    if (shadow_effect) shadow_effect->setEnabled(true);
    delete_items_from(result_layout, before);
}

void Window::show_state(const QString& glyph, const QString& title, const QString& colour,
                        const QString& note)
{
    add_badge_title_note(result_layout, result, glyph, title, colour, note);
}

void Window::build_meta_row(QGridLayout* grid, int row, const QString& label, const QString& value)
{
    auto* label_widget = new QLabel(label, result);
    label_widget->setObjectName(QStringLiteral("metaLabel"));
    grid->addWidget(label_widget, row, 0);
    auto* value_widget = new QLabel(value, result);
    value_widget->setObjectName(QStringLiteral("metaValue"));
    value_widget->setTextFormat(Qt::PlainText);
    value_widget->setWordWrap(true);
    grid->addWidget(value_widget, row, 1);
}

void Window::update_recent_card(const AnalysisResult& analysis, const QString& status)
{
    // Name and path are inserted into rich text: escaped, so that a name holding "<" or "&"
    // shows as it is.
    recent_body->setTextFormat(Qt::RichText);
    recent_body->setText(
        QStringLiteral("<b>%1</b><br>%2 • liczba stron nieznana • PDF<br>Ścieżka: %3<br>"
                       "Weryfikowany: %4<br><span style='color:%5;font-weight:700'>%6</span>")
            .arg(analysis.name.toHtmlEscaped(), human_size(analysis.size),
                 analysis.path.toHtmlEscaped(), format_date_time(QDateTime::currentDateTime()),
                 status_colour(status), status.toHtmlEscaped()));
    last_verified_path = analysis.path;
    recent_reverify_btn->setEnabled(true);
}

void Window::save_history_entry(const AnalysisResult& analysis, const QString& status)
{
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    entry["name"] = analysis.name.toStdString();
    entry["path"] = analysis.path.toStdString();
    entry["sha256"] = analysis.sha256.toStdString();
    entry["status"] = status.toStdString();
    entry["verified_at"] = local_iso_now().toStdString();
    entry["doc_number"] = analysis.doc_number.toStdString();
    history->add(std::move(entry));
}
