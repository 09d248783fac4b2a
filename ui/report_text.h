#pragma once
// The plain-text verification report: its default file name, its lines and its bytes.

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

#include "analysis_result.h"

// "<name without last extension>_raport_weryfikacji.txt". The name is cut at its last dot
// only when that dot is neither its first nor its last character: "umowa.final.pdf" gives
// "umowa.final_raport_weryfikacji.txt", ".pdf" and "koniec." stay whole.
QString default_report_name(const QString& name);

// The report's lines, without line breaks; `now` is the local time written on line 2.
// Control characters and line or paragraph separators in the name and path are written as
// U+FFFD, so that the report keeps its lines whatever the file is called.
// Eleven lines when the verification stopped with an error, otherwise sixteen: ten of the
// header and the six findings as "True"/"False" (an empty finding is written "False").
QStringList report_lines(const AnalysisResult& result, const QDateTime& now);

// The lines joined with the platform's line separator (CR LF on Windows, LF elsewhere),
// no line break at the end, as UTF-8 without a byte-order mark.
QByteArray report_bytes(const QStringList& lines);
