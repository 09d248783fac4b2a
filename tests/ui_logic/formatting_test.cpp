/*
 * Checks the text helpers that turn byte counts, wall-clock dates, UTC instants and stored history
 * timestamps into display text. Each test loops over a table of inputs and expected strings, and
 * SCOPED_TRACE names the row so that a failure points at its case. The tests pin down the
 * fixed-width date forms, the dash or empty-string fallback for years that cannot be written, and
 * the rule that unrecognised history text comes back verbatim. Only the locale test changes shared
 * state, and it restores that state itself.
 */
#include "formatting.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QRegularExpression>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "test_printers.h"

namespace {

using namespace std::chrono;

// The unit is chosen from the raw count before the quotient is rounded to two places. So 1048575
// bytes, which is below 1048576, is divided by 1024 to get 1023.999 and printed as "1024.00 KB",
// not "1.00 MB". Below 1024 the count is printed whole, negatives included. GB is the largest
// unit, so the qint64 maximum, 2^63 − 1, is divided by 2^30 and gives 8589934592.00 GB.
TEST(HumanSizeTest, UnitChosenBeforeRounding)
{
    const struct
    {
        qint64 bytes;
        QString expected;
    } kCases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {1023, "1023 B"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {2047, "2.00 KB"},
        {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"},
        {1073741823, "1024.00 MB"},
        {1073741824, "1.00 GB"},
        {5368709120, "5.00 GB"},
        {1099511627776, "1024.00 GB"},  // no unit above GB
        {5497558138880, "5120.00 GB"},
        {std::numeric_limits<qint64>::max(), "8589934592.00 GB"},
        {-1, "-1 B"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(human_size(c.bytes), c.expected);
    }
}

TEST(HumanSizeTest, PointWhateverTheLocale)
{
    // The current default is captured so it can be put back; otherwise the Polish default would
    // carry over into every later test in the process.
    const QLocale previous;
    // Polish uses a decimal comma, so these checks show that the helper writes a point whatever
    // the default locale is.
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    EXPECT_EQ(human_size(1536), "1.50 KB");
    EXPECT_EQ(human_size(1099511627776), "1024.00 GB");
    // This restore still runs when an expectation above fails, because EXPECT_EQ records the
    // failure and continues.
    QLocale::setDefault(previous);
}

// The long form is day.month.year then hours:minutes:seconds, the short form drops the seconds,
// and the ISO form uses T. Fields are taken as the QDateTime holds them, so local time is not
// shifted and 23:59:59.999 truncates instead of rolling into the next day. For an invalid value,
// or a year outside 1 to 9999, both display forms give the dash and the ISO form gives an empty
// string.
TEST(DateTimeTest, WallClockFields)
{
    const struct
    {
        const char* name;
        QDateTime wall;
        QString long_form;
        QString short_form;
        QString iso;
    } kCases[] = {
        {"two-digit fields", QDateTime(QDate(2025, 1, 31), QTime(14, 25, 1), Qt::UTC),
         "31.01.2025, 14:25:01", "31.01.2025, 14:25", "2025-01-31T14:25:01"},
        {"leading zeros", QDateTime(QDate(2025, 2, 3), QTime(9, 5, 7), Qt::UTC),
         "03.02.2025, 09:05:07", "03.02.2025, 09:05", "2025-02-03T09:05:07"},
        {"four-digit year", QDateTime(QDate(987, 6, 5), QTime(0, 0), Qt::UTC),
         "05.06.0987, 00:00:00", "05.06.0987, 00:00", "0987-06-05T00:00:00"},
        {"milliseconds dropped, not rounded",
         QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 999), Qt::UTC), "31.12.2025, 23:59:59",
         "31.12.2025, 23:59", "2025-12-31T23:59:59"},
        {"local time keeps its fields", QDateTime(QDate(2025, 7, 1), QTime(12, 0, 30)),
         "01.07.2025, 12:00:30", "01.07.2025, 12:00", "2025-07-01T12:00:30"},
        {"invalid", QDateTime(), "—", "—", ""},
        {"year past 9999", QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC), "—", "—", ""},
        {"year before 1", QDateTime(QDate(-1, 1, 1), QTime(0, 0), Qt::UTC), "—", "—", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format_date_time(c.wall), c.long_form);
        EXPECT_EQ(format_date_time_short(c.wall), c.short_form);
        EXPECT_EQ(format_iso_date_time(c.wall), c.iso);
    }
}

// The instant is written as UTC calendar fields. Unlike the QDateTime cases, year 0 is writable
// here because the chrono calendar has it, and the range ends one second before year 10000. The
// int64 extremes lie far outside that range and must also give the dash.
TEST(DateTimeTest, UtcInstantWrittenInUtc)
{
    const sys_days year_zero{year{0} / January / 1};
    const sys_days year_10000{year{10000} / January / 1};
    const struct
    {
        const char* name;
        sys_seconds instant;
        QString expected;
    } kCases[] = {
        {"signing time", sys_days{2025y / January / 31} + 13h + 25min + 1s, "31.01.2025, 13:25:01"},
        {"epoch", sys_seconds{}, "01.01.1970, 00:00:00"},
        {"before the epoch", sys_days{1969y / December / 31} + 23h + 59min + 59s,
         "31.12.1969, 23:59:59"},
        {"leap day", sys_days{2024y / February / 29} + 8h, "29.02.2024, 08:00:00"},
        {"first writable second", year_zero, "01.01.0000, 00:00:00"},
        {"last writable second", year_10000 - 1s, "31.12.9999, 23:59:59"},
        {"one second too late", year_10000, "—"},
        {"one second too early", year_zero - 1s, "—"},
        {"far future", sys_seconds{seconds{std::numeric_limits<std::int64_t>::max()}}, "—"},
        {"far past", sys_seconds{seconds{std::numeric_limits<std::int64_t>::min()}}, "—"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format_utc(c.instant), c.expected);
    }
}

// The stored form is local wall time. Reading it back with the same pattern must land within 2
// seconds of a clock reading taken just before the call, which allows for a second boundary
// crossed in between. The last check shows that the history formatter accepts this output.
TEST(DateTimeTest, LocalIsoNowIsTheStoredForm)
{
    const QDateTime before = QDateTime::currentDateTime();
    const QString now = local_iso_now();
    EXPECT_TRUE(
        QRegularExpression("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}$").match(now).hasMatch())
        << now.toStdString();
    // The local wall time, not UTC: it reads back as the local clock did.
    const QDateTime read = QDateTime::fromString(now, "yyyy-MM-ddTHH:mm:ss");
    // This check stops the test on a parse failure, so the difference below is never taken from an
    // invalid value.
    ASSERT_TRUE(read.isValid());
    EXPECT_LE(std::abs(before.secsTo(read)), 2) << now.toStdString();
    EXPECT_NE(history_date_long(now), now);
}

// Each accepted form keeps its written wall-clock fields. Fractions are cut, not rounded, and a
// missing time or missing seconds becomes zeros. Z or a numeric offset is accepted but not
// applied, so 23:30+02:00 still shows 23:30.
TEST(HistoryDateTest, AcceptedForms)
{
    const struct
    {
        QString stored;
        QString long_form;
        QString short_form;
    } kCases[] = {
        {"2025-02-03T09:15:42", "03.02.2025, 09:15:42", "03.02.2025, 09:15"},
        {"2025-01-31T14:25:01", "31.01.2025, 14:25:01", "31.01.2025, 14:25"},
        {"2025-01-31", "31.01.2025, 00:00:00", "31.01.2025, 00:00"},
        {"2025-01-31T14:25", "31.01.2025, 14:25:00", "31.01.2025, 14:25"},
        {"2025-01-31T14:25:01.123", "31.01.2025, 14:25:01", "31.01.2025, 14:25"},
        {"2025-01-31T14:25:01,5", "31.01.2025, 14:25:01", "31.01.2025, 14:25"},
        {"2025-01-31T23:59:59.999999", "31.01.2025, 23:59:59", "31.01.2025, 23:59"},
        {"2025-01-31T14:25:01Z", "31.01.2025, 14:25:01", "31.01.2025, 14:25"},
        {"2025-01-31T23:30:00+02:00", "31.01.2025, 23:30:00", "31.01.2025, 23:30"},
        {"2025-01-31T00:30:00-05:00", "31.01.2025, 00:30:00", "31.01.2025, 00:30"},
        {"2025-01-31T14:25:01.5+0530", "31.01.2025, 14:25:01", "31.01.2025, 14:25"},
        {"2025-01-31T14:25-01", "31.01.2025, 14:25:00", "31.01.2025, 14:25"},
        {"2024-02-29T12:00:00", "29.02.2024, 12:00:00", "29.02.2024, 12:00"},
        {"0001-01-01T00:00:00", "01.01.0001, 00:00:00", "01.01.0001, 00:00"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(history_date_long(c.stored), c.long_form);
        EXPECT_EQ(history_date_short(c.stored), c.short_form);
    }
}

// Both helpers return any text outside the accepted forms exactly as given. That includes
// impossible dates, year 0, a space or lowercase t in place of T, out-of-range hours, minutes,
// seconds or offsets, surrounding whitespace, non-ASCII digits and the empty string.
TEST(HistoryDateTest, AnythingElseComesBackUnchanged)
{
    const QString kCases[] = {
        "wczoraj",
        "",
        "2025-02-30T10:00:00",  // no such day
        "2023-02-29",           // not a leap year
        "2025-13-01",
        "2025-00-10",
        "2025-01-00",
        "0000-01-01T00:00:00",  // no year 0 in the calendar the history uses
        "2025-01-31 14:25:01",  // space for the "T"
        "2025-01-31t14:25:01",
        "20250131T142501",  // basic form
        "2025-1-31",
        "2025-01-31T14",
        "2025-01-31T24:00:00",
        "2025-01-31T14:60:00",
        "2025-01-31T14:25:60",
        "2025-01-31T14:25.5",  // fraction of a minute
        "2025-01-31T14:25:01.",
        "2025-01-31T14:25:01+2",
        "2025-01-31T14:25:01+24:00",
        "2025-01-31T14:25:01+01:60",
        "2025-01-31T14:25:01+01:",
        "2025-01-31T14:25:01Zjunk",
        "2025-01-31Z",
        "2025-01-31T14:25:01 ",
        " 2025-01-31",
        "+12025-01-31",
        "٢٠٢٥-٠١-٣١",  // decimal digits, but not ASCII ones
    };
    for (const QString& stored : kCases) {
        SCOPED_TRACE(stored.toStdString());
        EXPECT_EQ(history_date_long(stored), stored);
        EXPECT_EQ(history_date_short(stored), stored);
    }
}

}  // namespace
