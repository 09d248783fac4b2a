#pragma once
// The application's start between its QApplication object and its event loop: the icon, the
// splash screen, the fonts, the window built and shown, the splash screen closed. Shared by
// main() and the start-up measurement, so that what is measured is what the user gets.

#include <QSplashScreen>
#include <functional>
#include <memory>

#include "window.h"

struct StartSteps
{
    // Called after each step, for timing; the window before it is shown.
    std::function<void()> splash_shown;  // also when there is no splash screen
    std::function<void()> fonts_loaded;
    std::function<void(Window&)> window_built;
    // The order the application once had (splash finished before the window is shown),
    // kept only to measure what it cost.
    bool finish_splash_first = false;
};

// What the start leaves for the event loop; the window is destroyed before the splash screen.
struct Started
{
    std::unique_ptr<QSplashScreen> splash;  // closed by now, or none
    std::unique_ptr<Window> window;
};

Started start_application(const StartSteps& steps = {});
