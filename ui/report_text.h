#pragma once

#include <QDateTime>
#include <QStringList>

#include "analysis_result.h"

// "<name without last extension>_raport_weryfikacji.txt".
QString default_report_name(const QString& name);

// The report's lines, without line breaks; `now` is the local time written on line 2.
QStringList report_lines(const AnalysisResult& result, const QDateTime& now);

// The lines joined with the platform's line separator, no line break at the end, as UTF-8.
QByteArray report_bytes(const QStringList& lines);
