#pragma once

#include <QDateTime>
#include <QPair>
#include <QString>

// Document number and creation time from a file name "VK_YYYYMMDD_HHMMSS.pdf" (any Unicode
// decimal digits). Without a match, or with an impossible date, the creation time is the
// file's modification time in local wall time (Qt::UTC spec, see AnalysisResult::created),
// invalid when it cannot be read.
QPair<QString, QDateTime> derive_document_info(const QString& path);
