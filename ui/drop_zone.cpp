/*
 * Builds the verify page's drop target and turns drags and clicks into signals. The constructor
 * puts an icon, two captions and a button in a centred column, with a logo (or a check mark when
 * no logo image loads) to its right; a click on the button is passed on as choose(). Entering a
 * drag and dropping it both run first_pdf over the dragged URLs, so only a drag carrying a local
 * ".pdf" file is accepted, and a drop emits dropped with that same path.
 */
#include "drop_zone.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include "window.h"

DropZone::DropZone(QWidget* parent) : QFrame(parent)
{
    setAcceptDrops(true);
    setObjectName(QStringLiteral("dropZone"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(36, 24, 36, 24);
    row->setSpacing(24);

    auto* column = new QVBoxLayout();
    column->setAlignment(Qt::AlignCenter);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("dropIcon"));
    icon->setAlignment(Qt::AlignCenter);
    // A missing image leaves the place blank: a null pixmap clears the label.
    icon->setPixmap(drop_icon_pixmap(64));
    column->addWidget(icon, 0, Qt::AlignCenter);

    auto* title = new QLabel(QStringLiteral("Przeciągnij dokument PDF tutaj"), this);
    title->setObjectName(QStringLiteral("dropTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);

    auto* sub = new QLabel(QStringLiteral("lub wybierz plik z dysku"), this);
    sub->setObjectName(QStringLiteral("dropSub"));
    sub->setAlignment(Qt::AlignCenter);
    column->addWidget(sub);

    column->addSpacing(16);

    auto* button = new QPushButton(QStringLiteral("Wybierz plik PDF"), this);
    button->setObjectName(QStringLiteral("primary"));
    connect(button, &QPushButton::clicked, this, [this] { emit choose(); });
    column->addWidget(button, 0, Qt::AlignCenter);

    // With stretch 3 here and 2 for the shield, spare width is shared three fifths to the column
    // and two fifths to the logo.
    row->addLayout(column, 3);

    auto* shield = new QLabel(this);
    shield->setObjectName(QStringLiteral("dropShield"));
    shield->setAlignment(Qt::AlignCenter);
    const QPixmap logo = logo_pixmap(130);
    // A missing or unreadable logo file comes back as a null pixmap, so the check mark takes its
    // place.
    if (logo.isNull()) {
        shield->setText(QStringLiteral("✓"));
    } else {
        shield->setPixmap(logo);
    }
    row->addWidget(shield, 2, Qt::AlignCenter);
}

QString DropZone::first_pdf(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        // A URL that is no local file gives an empty path, which never qualifies.
        const QString path = url.toLocalFile();
        if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) return path;
    }
    return {};
}

void DropZone::dragEnterEvent(QDragEnterEvent* event)
{
    // Left unaccepted, the toolkit refuses the drop.
    if (!first_pdf(event->mimeData()->urls()).isEmpty()) event->acceptProposedAction();
}

void DropZone::dropEvent(QDropEvent* event)
{
    const QString path = first_pdf(event->mimeData()->urls());
    // The URLs are checked again here; a drop with no ".pdf" among them emits nothing.
    if (!path.isEmpty()) emit dropped(path);
}
