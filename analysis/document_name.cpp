#include "document_name.h"

#include <QChar>
#include <QDate>
#include <QFileInfo>
#include <QList>
#include <QTime>
#include <string>

namespace {

// The name without its last extension. A dot that is the first or the last character of
// the name begins no extension: ".profile" and "name." are stems as they stand.
QString stem_of(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1) return name;
    return name.left(dot);
}

// One decimal digit of any script (ASCII, Arabic-Indic, Devanagari, mathematical bold...).
// Works on whole code points so that digits outside the BMP count as one character.
bool is_decimal_digit(char32_t code_point)
{
    return QChar::category(code_point) == QChar::Number_DecimalDigit;
}

struct NameMatch
{
    QString doc_number;
    int fields[6] = {};  // year, month, day, hour, minute, second
};

// Whole-stem match of "VK_" + 4+2+2 digits + "_" + 2+2+2 digits, letter case exact.
bool match_producer_name(const QString& stem, NameMatch* match)
{
    const QList<uint> cps = stem.toUcs4();
    // Layout: V K _ d d d d d d d d _ d d d d d d
    constexpr qsizetype kLength = 18;
    if (cps.size() != kLength) return false;
    if (cps[0] != 'V' || cps[1] != 'K' || cps[2] != '_' || cps[11] != '_') return false;

    // Digit positions of the six groups, in order.
    constexpr struct
    {
        qsizetype first;
        qsizetype count;
    } kGroups[6] = {{3, 4}, {7, 2}, {9, 2}, {12, 2}, {14, 2}, {16, 2}};

    for (int g = 0; g < 6; ++g) {
        int value = 0;
        for (qsizetype i = kGroups[g].first; i < kGroups[g].first + kGroups[g].count; ++i) {
            const char32_t cp = cps[i];
            if (!is_decimal_digit(cp)) return false;
            value = value * 10 + QChar::digitValue(cp);
        }
        match->fields[g] = value;
    }
    // The digits are copied as written, so a name in another script keeps its digits.
    const auto copy = [&cps](qsizetype first, qsizetype count) {
        const std::u32string digits(cps.begin() + first, cps.begin() + first + count);
        return QString::fromUcs4(digits.data(), qsizetype(digits.size()));
    };
    match->doc_number = QStringLiteral("VK-") + copy(3, 8) + QLatin1Char('-') + copy(12, 6);
    return true;
}

// The file's last modification, as local wall time held zone-free (Qt::UTC spec) so that
// later handling applies no time-zone rule to it again. Invalid when it cannot be read.
QDateTime modification_time(const QString& path)
{
    const QDateTime local = QFileInfo(path).lastModified();
    if (!local.isValid()) return {};
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

}  // namespace

QPair<QString, QDateTime> derive_document_info(const QString& path)
{
    const QString stem = stem_of(QFileInfo(path).fileName());

    NameMatch match;
    if (!match_producer_name(stem, &match)) return {stem, modification_time(path)};

    const auto [year, month, day, hour, minute, second] = match.fields;
    // QDate knows no year 0 and follows the Gregorian calendar; QTime refuses hour 24 and
    // second 60. Four digits keep the year at most 9999.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (year >= 1 && date.isValid() && time.isValid()) {
        return {match.doc_number, QDateTime(date, time, Qt::UTC)};
    }
    return {match.doc_number, modification_time(path)};
}
