/*
 * Encodes ASN.1 values as BER/DER bytes. Each encoder builds its contents and passes them to
 * tlv(), which adds the tag and a definite length in its shortest form; indefinite() instead
 * writes the BER form that ends in end-of-contents octets. sequence() and set() only join elements
 * that are already encoded. sorted() orders SET OF elements by the DER rule, but the caller still
 * has to pass its result to set(). Only OID text is checked, so callers can build structures that
 * are not canonical on purpose.
 */
#include "der_writer.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace fixtures::der {

namespace {

// Lengths below 128 are the length byte itself. Longer ones are 0x80 ORed with the count of length
// bytes, then those bytes big-endian. Example: 300 = 0x012C is written as 82 01 2C.
void append_length(Bytes& out, std::size_t length)
{
    if (length < 0x80) {
        out.push_back(static_cast<std::uint8_t>(length));
        return;
    }
    Bytes digits;
    // Each step puts the low byte at the front, so the digits come out big-endian. The loop stops
    // once rest reaches 0, so there is never a leading zero byte.
    for (std::size_t rest = length; rest != 0; rest >>= 8) {
        digits.insert(digits.begin(), static_cast<std::uint8_t>(rest & 0xFF));
    }
    out.push_back(static_cast<std::uint8_t>(0x80 | digits.size()));
    out.insert(out.end(), digits.begin(), digits.end());
}

Bytes text_bytes(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

}  // namespace

Bytes tlv(std::uint8_t tag, const Bytes& contents)
{
    Bytes out{tag};
    append_length(out, contents.size());
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
}

Bytes indefinite(std::uint8_t tag, const Bytes& contents)
{
    Bytes out;
    // The four extra bytes are the tag, the 0x80 marker and the two end-of-contents zeros. No
    // length is recorded, so a reader finds the end only through the well-formed nested contents.
    out.reserve(contents.size() + 4);
    out.push_back(tag);
    out.push_back(0x80);
    out.insert(out.end(), contents.begin(), contents.end());
    out.push_back(0x00);
    out.push_back(0x00);
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    return concat(std::vector<Bytes>(parts));
}

Bytes concat(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Bytes sequence(std::initializer_list<Bytes> elements)
{
    return tlv(SEQUENCE, concat(elements));
}

Bytes set(const std::vector<Bytes>& elements)
{
    return tlv(SET, concat(elements));
}

std::vector<Bytes> sorted(std::vector<Bytes> elements)
{
    // X.690 11.6: compared as octet strings, the shorter one padded with zeros at its end.
    std::sort(elements.begin(), elements.end(), [](const Bytes& a, const Bytes& b) {
        // Encodings that are equal after zero padding compare as equivalent, and std::sort leaves
        // their relative order unspecified.
        const std::size_t n = std::max(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t x = i < a.size() ? a[i] : 0;
            const std::uint8_t y = i < b.size() ? b[i] : 0;
            if (x != y) return x < y;
        }
        return false;
    });
    return elements;
}

Bytes integer(std::uint64_t value)
{
    Bytes magnitude;
    // An input of 0 leaves the magnitude empty, and unsigned_integer then encodes it as 02 01 00.
    // An input of 128 gives magnitude 80, which becomes 02 02 00 80.
    for (std::uint64_t rest = value; rest != 0; rest >>= 8) {
        magnitude.insert(magnitude.begin(), static_cast<std::uint8_t>(rest & 0xFF));
    }
    return unsigned_integer(magnitude);
}

Bytes unsigned_integer(const Bytes& magnitude)
{
    // Drop leading zeros, then keep the value positive.
    std::size_t first = 0;
    while (first < magnitude.size() && magnitude[first] == 0) ++first;
    Bytes contents(magnitude.begin() + static_cast<std::ptrdiff_t>(first), magnitude.end());
    // An empty magnitude needs one zero byte to be a valid INTEGER. A set high bit would be read
    // as negative in two's complement, so a 0x00 goes in front.
    if (contents.empty() || (contents.front() & 0x80) != 0) {
        contents.insert(contents.begin(), 0x00);
    }
    return tlv(INTEGER, contents);
}

Bytes oid(std::string_view dotted)
{
    // Throws when the text holds a character other than a digit or a dot, when it ends with a dot,
    // or when it has no dot at all.
    std::vector<std::uint64_t> arcs;
    std::uint64_t current = 0;
    bool any = false;
    for (char c : dotted) {
        if (c == '.') {
            arcs.push_back(current);
            current = 0;
            any = false;
        } else if (c >= '0' && c <= '9') {
            current = current * 10 + static_cast<std::uint64_t>(c - '0');
            any = true;
        } else {
            throw std::invalid_argument("bad OID");
        }
    }
    // `any` is false when the last arc is empty (a trailing dot or an empty string).
    // `arcs.empty()` means no dot was seen, so there would be only one arc.
    if (!any || arcs.empty()) throw std::invalid_argument("bad OID");
    arcs.push_back(current);

    Bytes contents;
    // Base 128, with the high bit set on every group but the last. Example: 840 = 6*128 + 72 gives
    // 86 48.
    auto put_arc = [&contents](std::uint64_t arc) {
        Bytes groups{static_cast<std::uint8_t>(arc & 0x7F)};
        for (arc >>= 7; arc != 0; arc >>= 7) {
            groups.insert(groups.begin(), static_cast<std::uint8_t>(0x80 | (arc & 0x7F)));
        }
        contents.insert(contents.end(), groups.begin(), groups.end());
    };
    // The first two arcs share one value, 40*first + second. "1.2.840" gives 2A 86 48, so the
    // result is 06 03 2A 86 48.
    put_arc(arcs[0] * 40 + arcs[1]);
    for (std::size_t i = 2; i < arcs.size(); ++i) put_arc(arcs[i]);
    return tlv(OID, contents);
}

Bytes null()
{
    return Bytes{NULL_TAG, 0x00};
}

Bytes boolean(bool value)
{
    return Bytes{BOOLEAN, 0x01, static_cast<std::uint8_t>(value ? 0xFF : 0)};
}

Bytes octet_string(const Bytes& value)
{
    return tlv(OCTET_STRING, value);
}

Bytes bit_string(const Bytes& value)
{
    // The leading byte is the count of unused bits in the last byte, always 0 here.
    Bytes contents{0x00};
    contents.insert(contents.end(), value.begin(), value.end());
    return tlv(BIT_STRING, contents);
}

Bytes utf8_string(std::string_view text)
{
    return tlv(UTF8_STRING, text_bytes(text));
}

Bytes printable_string(std::string_view text)
{
    return tlv(PRINTABLE_STRING, text_bytes(text));
}

Bytes time(std::chrono::sys_seconds at, TimeForm form)
{
    using namespace std::chrono;
    const auto day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss<seconds> clock{at - day};
    const int y = static_cast<int>(date.year());
    if (form == TimeForm::Auto) {
        // UTCTime keeps only two year digits, so Auto uses it only in the window 1950 to 2049,
        // where those digits are unambiguous.
        form = (y >= 1950 && y <= 2049) ? TimeForm::Utc : TimeForm::Generalized;
    }
    char buffer[64];
    const unsigned mo = static_cast<unsigned>(date.month());
    const unsigned d = static_cast<unsigned>(date.day());
    const long h = clock.hours().count();
    const long mi = clock.minutes().count();
    const long s = static_cast<long>(clock.seconds().count());
    // Example: 2025-01-31 13:25:01 becomes "250131132501Z" as UTCTime and "20250131132501Z" as
    // GeneralizedTime.
    if (form == TimeForm::Utc) {
        std::snprintf(buffer, sizeof buffer, "%02d%02u%02u%02ld%02ld%02ldZ",
                      ((y % 100) + 100) % 100, mo, d, h, mi, s);
        return tlv(UTC_TIME, text_bytes(buffer));
    }
    std::snprintf(buffer, sizeof buffer, "%04d%02u%02u%02ld%02ld%02ldZ", y, mo, d, h, mi, s);
    return tlv(GENERALIZED_TIME, text_bytes(buffer));
}

}  // namespace fixtures::der
