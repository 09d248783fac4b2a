#pragma once

#include <QString>

// The window's one style sheet: 50 rules selecting widgets by type and object name, in the
// Palette's colours, with `font_family` first in the family list and the symbol fonts after it.
QString build_style(const QString& font_family);
