/*
 * Builds the settings and about pages of the window. Each page starts from content_frame, which
 * makes a margined frame and hands its vertical layout back through a pointer, then stacks cards
 * from card(), gives each a shadow, and ends with a stretch before wrap_scroll. The settings page
 * reads the trusted certificate path and the history file path once. Its buttons open those
 * folders through the desktop services or call clear_history. The about page shows the logo or a
 * fallback glyph, the name and version, and fixed text cards naming the toolkit and signature
 * library.
 */
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QUrl>

#include "history_store.h"
#include "palette.h"
#include "window.h"
#include "worker.h"

namespace {

// Names shown on the about page: the GUI toolkit, and the library that checks the RSA
// signature and its SHA-256 digest (the CMS and certificate structures are read by the
// verifier's own DER reader).
const QString GUI_TOOLKIT = QStringLiteral("Qt Widgets");
const QString SIGNATURE_LIBRARY = QStringLiteral("OpenSSL");

// An absolute, cleaned path in the platform's own form (backslashes on Windows).
QString shown_path(const QString& path)
{
    // The path is made absolute against the current directory, then "." and ".." segments and
    // doubled separators are removed, then separators turn native; for example "keys/../cert.pem"
    // from /home/u shows as /home/u/cert.pem.
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

QString folder_of(const QString& file)
{
    // The file need not exist, so a certificate that was not found still yields a folder to open.
    return QFileInfo(file).absolutePath();
}

// The frame is made without a parent, so it belongs to whatever the caller hands it to; the
// out-parameter must point to writable storage, since it is written before use.
QFrame* content_frame(QVBoxLayout** layout)
{
    auto* content = new QFrame();
    *layout = new QVBoxLayout(content);
    (*layout)->setContentsMargins(34, 28, 34, 28);
    (*layout)->setSpacing(18);
    return content;
}

QLabel* labelled(const QString& text, const QString& object_name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(object_name);
    return label;
}

// The object name "secondary" is what the style sheet matches to give these buttons their look.
QPushButton* secondary_button(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("secondary"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

QWidget* Window::build_settings_page()
{
    QVBoxLayout* layout = nullptr;
    QFrame* content = content_frame(&layout);
    layout->addWidget(labelled(QStringLiteral("USTAWIENIA"), QStringLiteral("title"), content));
    layout->addWidget(labelled(QStringLiteral("Konfiguracja Weryfikatora dokumentów."),
                               QStringLiteral("sub"), content));

    // Tested once: the page shows the state at start-up, not a live one.
    const QString certificate = trusted_certificate_path();
    // An empty path counts as missing too, so both cases show "not found".
    const bool found = QFileInfo::exists(certificate);
    QFrame* key_card = card(QStringLiteral("ZAUFANY KLUCZ PRODUCENTA"));
    // Frames from card() carry a vertical layout; this cast relies on that to add widgets with an
    // alignment.
    auto* key_layout = static_cast<QVBoxLayout*>(key_card->layout());
    auto* status = new QLabel(
        found ? QStringLiteral("✓ Znaleziono") : QStringLiteral("✕ Nie znaleziono"), key_card);
    status->setStyleSheet(
        QStringLiteral("color:%1;font-weight:600").arg(found ? Palette::GREEN : Palette::RED));
    key_layout->addWidget(status);
    QLabel* certificate_label = labelled(shown_path(certificate), QStringLiteral("sub"), key_card);
    certificate_label->setWordWrap(true);
    key_layout->addWidget(certificate_label);
    QPushButton* key_folder = secondary_button(QStringLiteral("📁  Otwórz folder klucza"), key_card);
    // Computed once, like the status above, so the button opens the folder as it was at start-up
    // and the lambda captures only a string.
    const QString key_folder_path = folder_of(certificate);
    connect(key_folder, &QPushButton::clicked, this,
            [key_folder_path] { QDesktopServices::openUrl(QUrl::fromLocalFile(key_folder_path)); });
    key_layout->addWidget(key_folder, 0, Qt::AlignLeft);
    layout->addWidget(key_card);
    shadow(key_card);

    QFrame* history_card = card(QStringLiteral("HISTORIA WERYFIKACJI"));
    auto* history_layout = static_cast<QVBoxLayout*>(history_card->layout());
    QLabel* history_label =
        labelled(QStringLiteral("Zapisywana lokalnie w:\n") + shown_path(history_file_path()),
                 QStringLiteral("sub"), history_card);
    history_label->setWordWrap(true);
    history_layout->addWidget(history_label);
    auto* history_buttons = new QHBoxLayout();
    QPushButton* history_folder =
        secondary_button(QStringLiteral("📁  Otwórz folder historii"), history_card);
    // Asked anew at every click: the call recreates a folder removed meanwhile.
    connect(history_folder, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder_of(history_file_path()))); });
    history_buttons->addWidget(history_folder);
    QPushButton* clear_button =
        secondary_button(QStringLiteral("🗑  Wyczyść historię"), history_card);
    // Captures the window, which owns the button, so the lambda never runs after the window is
    // gone.
    connect(clear_button, &QPushButton::clicked, this, [this] { clear_history(); });
    history_buttons->addWidget(clear_button);
    history_layout->addLayout(history_buttons);
    layout->addWidget(history_card);
    shadow(history_card);

    // The second argument is the card's body text, shown under its title.
    QFrame* offline_card =
        card(QStringLiteral("TRYB OFFLINE-FIRST"),
             QStringLiteral("Weryfikator nie łączy się z żadnym serwerem. Cała weryfikacja "
                            "odbywa się lokalnie, na podstawie podpisu osadzonego w pliku PDF "
                            "i zaufanego klucza producenta."));
    layout->addWidget(offline_card);
    shadow(offline_card);

    layout->addStretch();
    return wrap_scroll(content);
}

QWidget* Window::build_about_page()
{
    QVBoxLayout* layout = nullptr;
    QFrame* content = content_frame(&layout);
    layout->addWidget(
        labelled(QStringLiteral("INFORMACJE O PROGRAMIE"), QStringLiteral("title"), content));

    auto* header = new QHBoxLayout();
    auto* icon = new QLabel(content);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setAlignment(Qt::AlignCenter);
    // A null pixmap means no logo could be loaded; the text glyph then takes its place at the same
    // position.
    const QPixmap logo = logo_pixmap(52);
    if (logo.isNull()) {
        icon->setText(QStringLiteral("◈"));
    } else {
        icon->setPixmap(logo);
    }
    header->addWidget(icon);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    auto* product = new QLabel(APP, content);
    product->setStyleSheet(QStringLiteral("font-size:15pt;font-weight:600"));
    names->addWidget(product);
    names->addWidget(
        labelled(QStringLiteral("Weryfikator dokumentu — wersja ") + WERYFIKATOR_VERSION,
                 QStringLiteral("sub"), content));
    header->addLayout(names);
    header->addStretch();
    layout->addLayout(header);

    // The library name is filled in through %1, so SIGNATURE_LIBRARY is the one place it is
    // written for this card and the next.
    QFrame* about_card = card(
        QStringLiteral("O PROGRAMIE"),
        QStringLiteral("Weryfikator sprawdza autentyczność i integralność dokumentów PDF "
                       "podpisanych przez Vermiko. Analizuje rzeczywisty podpis cyfrowy osadzony "
                       "bezpośrednio w pliku PDF (PAdES/PKCS#7) przy użyciu biblioteki %1, "
                       "porównując go z zaufanym kluczem publicznym producenta.")
            .arg(SIGNATURE_LIBRARY));
    layout->addWidget(about_card);
    shadow(about_card);

    QFrame* technologies = card(QStringLiteral("TECHNOLOGIE"));
    // The plain QLayout pointer suffices here because no alignment is passed, so no cast is
    // needed.
    technologies->layout()->addWidget(
        labelled(QStringLiteral("• %1 (Qt6)\n"
                                "• %2 — weryfikacja podpisów PDF (PAdES/PKCS#7)\n"
                                "• RSA-3072 — zaufany klucz publiczny producenta")
                     .arg(GUI_TOOLKIT, SIGNATURE_LIBRARY),
                 QStringLiteral("sub"), technologies));
    layout->addWidget(technologies);
    shadow(technologies);

    QFrame* security = card(
        QStringLiteral("BEZPIECZEŃSTWO"),
        QStringLiteral("Klucz prywatny nigdy nie jest częścią Weryfikatora. Zaufany klucz "
                       "publiczny producenta jest jedynym punktem odniesienia — Weryfikator NIE "
                       "uznaje dowolnego poprawnego podpisu RSA za podpis Vermiko."));
    layout->addWidget(security);
    shadow(security);

    layout->addStretch();
    // The stretch added before this keeps the cards packed at the top when the page is taller than
    // its content.
    return wrap_scroll(content);
}
