#pragma once

#include <QString>

// The window's one style sheet: 50 rules selecting widgets by type and object name, in the
// Palette's colours, with `font_family` first in the family list and the symbol fonts after it.
QString build_style(const QString& font_family);

// A detail chip's mark and its status word, each in the colour of the chip's state (%1).
inline const QString CHIP_MARK_STYLE = QStringLiteral("color:%1;font-size:13pt;font-weight:800");
inline const QString CHIP_STATUS_STYLE = QStringLiteral("color:%1;font-weight:700");
