// `derive_document_info` on arbitrary file names (the input as UTF-8, made into a QString,
// so ill-formed sequences become replacement characters as they would from a file dialog).
//
// Besides crashes and hangs this stops when the result does not follow from the name:
// - the document number is either the stem (the name without its last extension) or
//   "VK-" + 8 digits + "-" + 6 digits copied from a stem "VK_" + 8 digits + "_" + 6 digits;
// - a creation time taken from the name has exactly the values its digits give.

#include <QChar>
#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "document_name.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_document_name: %s\n", what);
    std::abort();
}

bool is_digit(uint code_point)
{
    return QChar::category(char32_t(code_point)) == QChar::Number_DecimalDigit;
}

int number(const QList<uint>& cps, qsizetype first, qsizetype count)
{
    int value = 0;
    for (qsizetype i = first; i < first + count; ++i) {
        value = value * 10 + QChar::digitValue(char32_t(cps[i]));
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // No file system allows NUL in a name, so no dialog or drop can give one; Qt refuses such
    // a path with a warning and then reports an arbitrary modification time for it.
    if (path.contains(QChar(0))) return -1;
    const auto [doc_number, created] = derive_document_info(path);

    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot <= 0 || dot == name.size() - 1 ? name : name.left(dot);

    // The stem of the producer's form, "VK_" + 8 digits + "_" + 6 digits (any script).
    const QList<uint> cps = stem.toUcs4();
    bool producer_form =
        cps.size() == 18 && stem.startsWith(QStringLiteral("VK_")) && cps[11] == '_';
    for (qsizetype i = 3; producer_form && i < 18; ++i) {
        producer_form = i == 11 || is_digit(cps[i]);
    }
    if (producer_form) {
        const auto part = [&cps](qsizetype first, qsizetype count) {
            QString out;
            for (qsizetype i = first; i < first + count; ++i) {
                const char32_t code_point = char32_t(cps[i]);
                out += QString::fromUcs4(&code_point, 1);
            }
            return out;
        };
        const QString expected =
            QStringLiteral("VK-") + part(3, 8) + QLatin1Char('-') + part(12, 6);
        if (doc_number != expected) fail("the document number was not copied from the stem");
    } else if (doc_number != stem) {
        fail("the document number of another name is not its stem");
    }

    if (producer_form && !QFileInfo::exists(path)) {
        // No file to take a time from: a valid date and time in the name give exactly that
        // time, any other gives none.
        const QDate date(number(cps, 3, 4), number(cps, 7, 2), number(cps, 9, 2));
        const QTime time(number(cps, 12, 2), number(cps, 14, 2), number(cps, 16, 2));
        const bool valid = date.isValid() && date.year() >= 1 && time.isValid();
        if (created.isValid() != valid) fail("a creation time for an impossible date, or none");
        if (valid && (created.date() != date || created.time() != time)) {
            fail("the creation time is not the name's");
        }
    }
    return 0;
}
