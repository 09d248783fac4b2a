#pragma once
// Sizes and dates as the window and the report write them. Every function here is pure
// (but `local_iso_now`, which reads the clock) and independent of the system's locale.

#include <QDateTime>
#include <QString>
#include <chrono>

// "1023 B" below 1024 bytes; otherwise divided by 1024 step by step until below 1024 (the
// test comes before rounding), two decimals with a point: "1.00 KB", "1024.00 KB" for
// 1048575, "1.00 MB", and "GB" for anything larger ("8589934592.00 GB" at the top).
// A negative count (never measured) is written in bytes: "-1 B".
QString human_size(qint64 bytes);

// "%d.%m.%Y, %H:%M:%S" and the short "%d.%m.%Y, %H:%M" of a wall-clock date-time: the date
// and time fields as `wall` holds them, whatever its time spec, two digits per field and a
// four-digit year ("31.01.2025, 14:25:01"). An invalid date-time, or one whose year does
// not fit four digits (before year 1 or after 9999), gives "—".
QString format_date_time(const QDateTime& wall);
QString format_date_time_short(const QDateTime& wall);

// The same long form for a UTC instant, written in UTC (no conversion to local time, no
// zone marked). An instant outside the years 0000..9999 cannot be written with a
// four-digit year and gives "—".
QString format_utc(std::chrono::sys_seconds instant);

// YYYY-MM-DDTHH:MM:SS of a wall-clock date-time (its fields as held, no zone), "" when it
// is invalid or its year does not fit four digits.
QString format_iso_date_time(const QDateTime& wall);

// The current local time as the history stores it: YYYY-MM-DDTHH:MM:SS.
QString local_iso_now();

// A stored verified_at text as shown: the long form "%d.%m.%Y, %H:%M:%S" on the history
// page, the short form "%d.%m.%Y, %H:%M" in the short list. Accepted, in ASCII digits:
//   YYYY-MM-DD                                   (midnight)
//   YYYY-MM-DDTHH:MM[:SS[(.|,)F...]][zone]       zone: "Z", ±HH, ±HHMM or ±HH:MM
// with a real calendar date (year 0001..9999), hours 00..23, minutes and seconds 00..59.
// The fraction is dropped and the zone is not applied: the wall time stays as written.
// Anything else ("wczoraj", "", "2025-02-30", a space for the "T") comes back unchanged.
QString history_date_long(const QString& stored);
QString history_date_short(const QString& stored);
