#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QSplashScreen>
#include <memory>

#include "window.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    const QString icon = asset_path(QStringLiteral("app_icon.ico"));
    if (QFile::exists(icon)) QApplication::setWindowIcon(QIcon(icon));

    std::unique_ptr<QSplashScreen> splash;
    const QString splash_file = asset_path(QStringLiteral("splash.png"));
    if (QFile::exists(splash_file)) {
        const QPixmap image(splash_file);
        if (!image.isNull()) {
            splash = std::make_unique<QSplashScreen>(image);
            splash->show();
            QCoreApplication::processEvents();
        }
    }

    const QString family = load_embedded_fonts();
    Window window(family);  // built completely here, while the splash screen is up
    // Shown first: QSplashScreen::finish waits for the window to appear on screen, and for a
    // window not yet shown it would wait out its whole second before closing the splash.
    window.show();
    if (splash) splash->finish(&window);
    return QApplication::exec();
}
