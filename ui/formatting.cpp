#include "formatting.h"

#include <optional>

namespace {

// A function, not a global: safe to call during any static initialisation.
QString no_value()
{
    return QStringLiteral("—");
}

QString padded(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Fields rather than QDateTime::toString: no locale, no calendar system, no time-zone rule
// can change what is written.
QString date_text(int year, unsigned month, unsigned day)
{
    return padded(static_cast<int>(day), 2) + QLatin1Char('.') +
           padded(static_cast<int>(month), 2) + QLatin1Char('.') + padded(year, 4);
}

QString time_text(int hour, int minute)
{
    return padded(hour, 2) + QLatin1Char(':') + padded(minute, 2);
}

QString long_text(const QDate& date, const QTime& time)
{
    return date_text(date.year(), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day())) +
           QStringLiteral(", ") + time_text(time.hour(), time.minute()) + QLatin1Char(':') +
           padded(time.second(), 2);
}

QString short_text(const QDate& date, const QTime& time)
{
    return date_text(date.year(), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day())) +
           QStringLiteral(", ") + time_text(time.hour(), time.minute());
}

// QDate has no year 0, so a valid date with a four-digit year is one in 1..9999.
bool writable(const QDateTime& wall)
{
    return wall.isValid() && wall.date().year() >= 1 && wall.date().year() <= 9999;
}

// A strict reader for the stored verified_at forms (see the header). Qt's ISO parser is
// more lenient (24:00, a space for the "T", out-of-range offsets) and applies the zone.
class StoredDateReader
{
public:
    explicit StoredDateReader(const QString& text) : text_(text) {}

    bool at_end() const { return pos_ == text_.size(); }

    bool take(char c)
    {
        if (at_end() || text_.at(pos_) != QLatin1Char(c)) return false;
        ++pos_;
        return true;
    }

    bool next_is_digit() const { return !at_end() && is_digit(text_.at(pos_)); }

    // Exactly `count` ASCII digits.
    bool digits(int count, int* value)
    {
        if (text_.size() - pos_ < count) return false;
        int result = 0;
        for (int k = 0; k < count; ++k) {
            const QChar c = text_.at(pos_ + k);
            if (!is_digit(c)) return false;
            result = result * 10 + (c.unicode() - u'0');
        }
        pos_ += count;
        *value = result;
        return true;
    }

    // One or more ASCII digits whose value does not matter.
    bool digit_run()
    {
        if (!next_is_digit()) return false;
        while (next_is_digit()) ++pos_;
        return true;
    }

private:
    static bool is_digit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

    const QString& text_;
    qsizetype pos_ = 0;
};

struct WallTime
{
    QDate date;
    QTime time;
};

std::optional<WallTime> read_stored_date(const QString& text)
{
    StoredDateReader in(text);
    int year = 0, month = 0, day = 0;
    if (!in.digits(4, &year) || !in.take('-') || !in.digits(2, &month) || !in.take('-') ||
        !in.digits(2, &day)) {
        return std::nullopt;
    }
    const QDate date(year, month, day);  // invalid for 2025-02-30 and for year 0
    if (!date.isValid()) return std::nullopt;
    if (in.at_end()) return WallTime{date, QTime(0, 0)};

    int hour = 0, minute = 0, second = 0;
    if (!in.take('T') || !in.digits(2, &hour) || !in.take(':') || !in.digits(2, &minute)) {
        return std::nullopt;
    }
    if (in.take(':')) {
        if (!in.digits(2, &second)) return std::nullopt;
        if ((in.take('.') || in.take(',')) && !in.digit_run()) return std::nullopt;
    }
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;

    // The zone is checked for form only and never applied: the stored wall time is shown.
    if (in.take('Z')) {
        // nothing follows "Z"
    } else if (in.take('+') || in.take('-')) {
        int zone_hours = 0, zone_minutes = 0;
        if (!in.digits(2, &zone_hours) || zone_hours > 23) return std::nullopt;
        if (in.take(':') || in.next_is_digit()) {
            if (!in.digits(2, &zone_minutes) || zone_minutes > 59) return std::nullopt;
        }
    }
    if (!in.at_end()) return std::nullopt;
    return WallTime{date, QTime(hour, minute, second)};
}

}  // namespace

QString human_size(qint64 bytes)
{
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
    static const char* const UNITS[] = {" KB", " MB", " GB"};
    double value = static_cast<double>(bytes);
    for (int unit = 0;; ++unit) {
        value /= 1024.0;
        // The unit is chosen on the exact quotient, before rounding to two decimals.
        if (value < 1024.0 || unit == 2) {
            // QString::number always writes a point, whatever the locale.
            return QString::number(value, 'f', 2) + QLatin1String(UNITS[unit]);
        }
    }
}

QString format_date_time(const QDateTime& wall)
{
    if (!writable(wall)) return no_value();
    return long_text(wall.date(), wall.time());
}

QString format_date_time_short(const QDateTime& wall)
{
    if (!writable(wall)) return no_value();
    return short_text(wall.date(), wall.time());
}

QString format_utc(std::chrono::sys_seconds instant)
{
    using namespace std::chrono;
    constexpr sys_seconds FIRST{sys_days{year{0} / January / 1}};
    constexpr sys_seconds PAST_LAST{sys_days{year{10000} / January / 1}};
    if (instant < FIRST || instant >= PAST_LAST) return no_value();

    const sys_days day = floor<days>(instant);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> hms{instant - day};
    return date_text(static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day())) +
           QStringLiteral(", ") +
           time_text(static_cast<int>(hms.hours().count()),
                     static_cast<int>(hms.minutes().count())) +
           QLatin1Char(':') + padded(static_cast<int>(hms.seconds().count()), 2);
}

QString format_iso_date_time(const QDateTime& wall)
{
    if (!writable(wall)) return QString();
    const QDate date = wall.date();
    const QTime time = wall.time();
    return padded(date.year(), 4) + QLatin1Char('-') + padded(date.month(), 2) + QLatin1Char('-') +
           padded(date.day(), 2) + QLatin1Char('T') + time_text(time.hour(), time.minute()) +
           QLatin1Char(':') + padded(time.second(), 2);
}

QString local_iso_now()
{
    return format_iso_date_time(QDateTime::currentDateTime());
}

QString history_date_long(const QString& stored)
{
    const auto wall = read_stored_date(stored);
    return wall ? long_text(wall->date, wall->time) : stored;
}

QString history_date_short(const QString& stored)
{
    const auto wall = read_stored_date(stored);
    return wall ? short_text(wall->date, wall->time) : stored;
}
