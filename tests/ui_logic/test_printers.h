/*
 * Gives gtest readable renderings of Qt strings, string lists, verdicts and chip records for
 * failure messages. Each one converts its QString fields with toStdString and separates the fields
 * with " | ".
 */
#pragma once
// Readable failure messages for the Qt values the tests compare.

#include <QString>
#include <QStringList>
#include <ostream>

#include "verdict.h"

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Each entry is printed quoted on its own line inside braces, so the differing line of a long
// report is easy to spot.
inline void PrintTo(const QStringList& lines, std::ostream* out)
{
    *out << "{\n";
    for (const QString& line : lines) *out << "  \"" << line.toStdString() << "\"\n";
    *out << "}";
}

inline void PrintTo(const Verdict& v, std::ostream* out)
{
    *out << "{" << v.glyph.toStdString() << " | " << v.title.toStdString() << " | "
         << v.colour.toStdString() << " | " << v.note.toStdString() << " | "
         << v.status.toStdString() << " | is_error=" << v.is_error << "}";
}

inline void PrintTo(const ChipOutcome& c, std::ostream* out)
{
    *out << "{" << c.key.toStdString() << " ok=" << c.ok << " | " << c.word_ok.toStdString()
         << " | " << c.word_bad.toStdString() << " | " << c.desc_ok.toStdString() << " | "
         << c.desc_bad.toStdString() << "}";
}

inline void PrintTo(const ChipSpec& c, std::ostream* out)
{
    *out << "{" << c.key.toStdString() << " | " << c.title.toStdString() << " | "
         << c.default_desc.toStdString() << "}";
}
