// Time from the start of the process to the main window painted on screen, with the window
// built exactly as the application builds it (splash screen, fonts, history, all pages).
// Prints the time of each step and "startup_ms <milliseconds>", then quits.
//
//   weryfikator_startup [--finish-first]
//
// --finish-first tells the splash screen to finish with the window before showing it, the
// order the application once had: QSplashScreen::finish waits, up to a second, for the window
// to be exposed, so in that order the wait runs out in full every time.
//
// The start is WERYFIKATOR_T0_NS (CLOCK_REALTIME in nanoseconds, taken by the caller just
// before exec, so that loading the libraries counts); without it, the process start time
// from /proc/self/stat, which has a resolution of one clock tick.

#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "start.h"

namespace {

double clock_ms(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Milliseconds since the process started, from the caller's stamp or from the kernel's.
double since_start_ms()
{
    if (const char* t0 = std::getenv("WERYFIKATOR_T0_NS"); t0 && *t0) {
        return clock_ms(CLOCK_REALTIME) - double(std::strtoll(t0, nullptr, 10)) / 1e6;
    }
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Field 22, counted after the command name in parentheses (which may hold spaces).
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    const double started_ms = double(std::stoll(field)) * 1e3 / double(sysconf(_SC_CLK_TCK));
    return clock_ms(CLOCK_BOOTTIME) - started_ms;
}

// Notes the first paint of the window; once the event loop is idle again (the frame is
// flushed to the screen) it records the time and quits.
class FirstPaint : public QObject
{
public:
    std::optional<double> painted_ms;
    std::optional<double> shown_ms;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            painted_ms = since_start_ms();
            QTimer::singleShot(0, this, [this] {
                shown_ms = since_start_ms();
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv)
{
    const double entered_ms = since_start_ms();

    // From here on the application's own start (start_application), each step timed.
    QApplication app(argc, argv);
    const double app_ms = since_start_ms();

    double splash_ms = 0;
    double fonts_ms = 0;
    double built_ms = 0;
    FirstPaint watcher;
    StartSteps steps;
    steps.splash_shown = [&] { splash_ms = since_start_ms(); };
    steps.fonts_loaded = [&] { fonts_ms = since_start_ms(); };
    steps.window_built = [&](Window& window) {
        built_ms = since_start_ms();
        window.installEventFilter(&watcher);
    };
    steps.finish_splash_first =
        QCoreApplication::arguments().contains(QStringLiteral("--finish-first"));
    const Started started = start_application(steps);

    // The splash screen's wait may already have let the window paint; a quit asked for
    // before the event loop runs is lost, so the loop runs only when it has not.
    // A window that never paints (no display) must not hang the caller.
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(1); });
    const int code = watcher.shown_ms ? 0 : QApplication::exec();
    if (code != 0 || !watcher.shown_ms) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    std::printf("main entered %.1f ms, application object %.1f ms, splash shown %.1f ms, fonts "
                "%.1f ms, window built %.1f ms, first paint %.1f ms\n",
                entered_ms, app_ms, splash_ms, fonts_ms, built_ms, *watcher.painted_ms);
    std::printf("startup_ms %.1f\n", *watcher.shown_ms);
    return 0;
}
