#include "start.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QPixmap>

Started start_application(const StartSteps& steps)
{
    Started started;

    const QString icon = asset_path(QStringLiteral("app_icon.ico"));
    if (QFile::exists(icon)) QApplication::setWindowIcon(QIcon(icon));

    const QString splash_file = asset_path(QStringLiteral("splash.png"));
    if (QFile::exists(splash_file)) {
        const QPixmap image(splash_file);
        if (!image.isNull()) {
            started.splash = std::make_unique<QSplashScreen>(image);
            started.splash->show();
            QCoreApplication::processEvents();
        }
    }
    if (steps.splash_shown) steps.splash_shown();

    const QString family = load_embedded_fonts();
    if (steps.fonts_loaded) steps.fonts_loaded();
    // Built completely here, while the splash screen is up.
    started.window = std::make_unique<Window>(family);
    if (steps.window_built) steps.window_built(*started.window);

    QSplashScreen* const splash = started.splash.get();
    if (steps.finish_splash_first) {
        if (splash) splash->finish(started.window.get());
        started.window->show();
    } else {
        // Shown first: QSplashScreen::finish waits for the window to appear on screen, and for
        // a window not yet shown it would wait out its whole second before closing the splash.
        started.window->show();
        if (splash) splash->finish(started.window.get());
    }
    return started;
}
