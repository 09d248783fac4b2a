#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include "weryfikacja_bez_hasla.h"

// What a successful analysis hands to the window. A plain value: it crosses threads.
struct AnalysisResult
{
    QString name;        // last path component, extension included
    QString path;        // native separators, cleaned
    qint64 size = 0;     // bytes, measured after the verification
    QString sha256;      // whole file, 64 lower-case hex digits
    QString doc_number;  // from the file name
    // Wall-clock date and time without a zone. Held with Qt::UTC as its time spec only so
    // that no time-zone rule (a DST gap, say) can shift or invalidate it; an invalid
    // QDateTime means "absent".
    QDateTime created;
    VerificationResult verification;
};

Q_DECLARE_METATYPE(AnalysisResult)
