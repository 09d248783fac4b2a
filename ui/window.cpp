/*
 * Builds the main window's frame: a fixed-width side bar, holding the brand, four navigation
 * buttons and a version footer, beside a stacked widget that holds the four pages. The page files
 * build those pages. The constructor creates the history store and the single-shot, zero-interval
 * timer that shows a result's waiting parts, then calls build(). Navigation goes through
 * switch_page, which keeps the stack's index and the buttons' object names in step so that the
 * style sheet marks the active button. card, shadow and wrap_scroll are helpers the page builders
 * use for framed sections, their shadows and scrolling.
 */
#include "window.h"

#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QStyle>
#include <QWidget>

#include "card_shadow.h"
#include "style_sheet.h"

Window::Window(const QString& family) : QMainWindow(nullptr), font_family(family)
{
    setWindowTitle(APP + QStringLiteral(" — Weryfikator dokumentu"));
    const QString icon = asset_path(QStringLiteral("app_icon.ico"));
    // A missing icon file leaves the default icon, because asset_path itself does not check that
    // the file exists.
    if (QFile::exists(icon)) setWindowIcon(QIcon(icon));
    resize(1400, 860);
    setMinimumSize(1100, 720);

    // The verify page lists the newest entries while it is built, so the store comes first.
    history = std::make_unique<HistoryStore>();
    // Shows a result's waiting parts, one per turn of the event loop (see done()).
    rest_timer_ = new QTimer(this);
    rest_timer_->setSingleShot(true);
    rest_timer_->setInterval(0);
    connect(rest_timer_, &QTimer::timeout, this, &Window::show_next_part);
    last_result.reset();
    last_verified_path.clear();
    build();
}

void Window::build()
{
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* main_layout = new QHBoxLayout(central);
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);

    auto* side = new QFrame(central);
    side->setObjectName(QStringLiteral("side"));
    side->setFixedWidth(255);
    auto* side_layout = new QVBoxLayout(side);
    side_layout->setContentsMargins(22, 30, 22, 20);

    auto* brand_row = new QHBoxLayout();
    brand_row->setSpacing(10);
    auto* logo = new QLabel(side);
    const QPixmap logo_image = logo_pixmap(40);
    // A null pixmap, from a missing or unloadable logo, falls back to a text mark so that the
    // brand row keeps its shape.
    if (logo_image.isNull()) {
        logo->setText(QStringLiteral("◈"));
    } else {
        logo->setPixmap(logo_image);
    }
    brand_row->addWidget(logo);
    auto* brand = new QLabel(QStringLiteral("VERMIKO"), side);
    brand->setObjectName(QStringLiteral("brand"));
    brand_row->addWidget(brand);
    brand_row->addStretch();
    side_layout->addLayout(brand_row);

    auto* tag = new QLabel(QStringLiteral("WERYFIKATOR DOKUMENTU"), side);
    tag->setObjectName(QStringLiteral("tag"));
    side_layout->addWidget(tag);
    side_layout->addSpacing(28);

    const QString labels[] = {
        QStringLiteral("✓   Weryfikuj dokument"),
        QStringLiteral("◷   Historia weryfikacji"),
        QStringLiteral("⚙   Ustawienia"),
        QStringLiteral("ⓘ   Informacje o programie"),
    };
    // Button i opens page i of the stack. The pages are added below in the same order as these
    // labels, and the literal 4 must match the number of labels.
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(labels[i], side);
        // Marks the first button active from the start. The switch_page(0) call at the end of
        // build() then sets the same names again and polishes them.
        button->setObjectName(i == 0 ? QStringLiteral("navActive") : QStringLiteral("nav"));
        button->setCursor(Qt::PointingHandCursor);
        // i is captured by value, so each button keeps its own index after the loop ends.
        connect(button, &QPushButton::clicked, this, [this, i] { switch_page(i); });
        side_layout->addWidget(button);
        nav_buttons.append(button);
    }
    side_layout->addStretch();

    auto* footer = new QLabel(
        APP + QStringLiteral("\nWeryfikator dokumentu\n\nWersja: ") + WERYFIKATOR_VERSION, side);
    footer->setObjectName(QStringLiteral("sideFooter"));
    side_layout->addWidget(footer);

    stack = new QStackedWidget(central);
    page_verify = build_verify_page();
    page_history = build_history_page();
    page_settings = build_settings_page();
    page_about = build_about_page();
    // The order of addition is the stack index switch_page uses: 0 verify, 1 history, 2 settings,
    // 3 about.
    for (QWidget* page : {page_verify, page_history, page_settings, page_about}) {
        stack->addWidget(page);
    }

    main_layout->addWidget(side);
    // Stretch 1 gives the stack all the width left beside the side bar's fixed 255 pixels.
    main_layout->addWidget(stack, 1);

    // On the window itself, not the application, so the splash screen keeps its own look.
    setStyleSheet(build_style(font_family));
    reserve_result_width();
    switch_page(0);
}

void Window::switch_page(int index)
{
    stack->setCurrentIndex(index);
    // Every button is renamed on each call, not just the old and new active ones, so exactly one
    // button ends up as "navActive" when index is 0 to 3.
    for (int i = 0; i < nav_buttons.size(); ++i) {
        QPushButton* button = nav_buttons[i];
        button->setObjectName(i == index ? QStringLiteral("navActive") : QStringLiteral("nav"));
        // The style sheet selects by object name; polishing again applies the new name now.
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
    // The history page shows the store as it is now, on every visit.
    if (index == 1) refresh_history_table();
}

QFrame* Window::card(const QString& title, const QString& subtitle)
{
    // Has no parent until it is placed in a layout or widget.
    auto* frame = new QFrame();
    frame->setObjectName(QStringLiteral("card"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(20, 18, 20, 20);

    auto* title_label = new QLabel(title, frame);
    title_label->setObjectName(QStringLiteral("cardTitle"));
    layout->addWidget(title_label);

    // An empty subtitle adds no label, so the content sits directly under the title.
    if (!subtitle.isEmpty()) {
        auto* sub = new QLabel(subtitle, frame);
        sub->setObjectName(QStringLiteral("sub"));
        sub->setWordWrap(true);
        layout->addWidget(sub);
    }
    return frame;
}

void Window::shadow(QWidget* widget)
{
    // Parented to the window, but setGraphicsEffect below hands ownership to the widget.
    auto* effect = new CardShadow(this);
    effect->setBlurRadius(28);
    effect->setOffset(0, 6);
    effect->setColor(Qt::black);
    // The card's outlines stay blurred for the new shadow.
    if (auto* earlier = qobject_cast<CardShadow*>(widget->graphicsEffect())) {
        effect->take_outlines(*earlier);
    }
    // Replaces and deletes any earlier effect, so a widget never carries two shadows.
    widget->setGraphicsEffect(effect);
}

QScrollArea* Window::wrap_scroll(QWidget* content)
{
    auto* scroll = new QScrollArea();
    // Lets the content take the viewport's width, so a page stretches with the window and scrolls
    // only when it is taller than the viewport.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return scroll;
}
