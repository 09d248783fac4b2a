/*
 * The application's colours as "#rrggbb" text, one constant per name.
 */
#pragma once

#include <QString>

// The application's eleven named colours.
namespace Palette {
// Being inline, each constant is a single object shared by every file that includes this header.
inline const QString BG = QStringLiteral("#050f1f");
inline const QString BG2 = QStringLiteral("#0a2850");
inline const QString CARD = QStringLiteral("#0D243D");
inline const QString BORDER = QStringLiteral("#1c3a63");
inline const QString TEXT = QStringLiteral("#F5F8FC");
inline const QString MUTED = QStringLiteral("#8095b5");
inline const QString BLUE = QStringLiteral("#2387FF");
inline const QString BLUE_DARK = QStringLiteral("#154f92");
inline const QString GREEN = QStringLiteral("#28D463");
inline const QString RED = QStringLiteral("#FF5C66");
inline const QString AMBER = QStringLiteral("#F5A623");
}  // namespace Palette
