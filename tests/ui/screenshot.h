#pragma once
// Saves what a widget looks like as <build>/screenshots/<name>.png, so that anyone can look
// at what the user sees. The environment variable WERYFIKATOR_SCREENSHOT_DIR, when set,
// names another folder (the run under a real X server keeps its own pictures).

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

#ifndef UI_SCREENSHOT_DIR
#error "UI_SCREENSHOT_DIR must name the folder for screenshots"
#endif

inline QString screenshot_dir()
{
    const QString chosen = qEnvironmentVariable("WERYFIKATOR_SCREENSHOT_DIR");
    return chosen.isEmpty() ? QStringLiteral(UI_SCREENSHOT_DIR) : chosen;
}

// Returns the file written, or an empty string when it could not be written.
inline QString save_screenshot(QWidget* widget, const QString& name)
{
    const QDir dir(screenshot_dir());
    if (!dir.mkpath(QStringLiteral("."))) return QString();
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    return widget->grab().save(path, "PNG") ? path : QString();
}
