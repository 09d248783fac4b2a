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
    if (splash) splash->finish(&window);
    window.show();
    return QApplication::exec();
}
