#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>

// "1023 B", "1.00 KB", "1024.00 KB", ... "GB".
QString human_size(qint64 bytes);

// "%d.%m.%Y, %H:%M:%S" and the short "%d.%m.%Y, %H:%M" of a wall-clock date-time.
QString format_date_time(const QDateTime& wall);
QString format_date_time_short(const QDateTime& wall);
// The same for a UTC instant, written in UTC (no conversion to local time).
QString format_utc(std::chrono::sys_seconds instant);

// The current local time as the history stores it: YYYY-MM-DDTHH:MM:SS.
QString local_iso_now();

// A stored verified_at text as shown: the long form on the history page, the short form in
// the short list. Texts that do not read as an ISO 8601 date-time or date come back as they are.
QString history_date_long(const QString& stored);
QString history_date_short(const QString& stored);
