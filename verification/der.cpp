/*
 * Reads and writes BER/DER type-length-value elements. parse_element splits off one element's
 * header and contents. Lengths may be short form, long form or indefinite; an indefinite length is
 * resolved by recursively parsing the nested elements, with a depth limit. Reader consumes
 * elements from the front of its remaining span, optionally requiring a given tag next, and leaves
 * the span unchanged when an element does not parse. parse_time turns UTCTime and GeneralizedTime
 * text into seconds since the epoch, and append_element encodes one element with a minimal length.
 */
#include "der.h"

#include <algorithm>

namespace der {
namespace {

constexpr std::uint8_t HIGH_TAG_NUMBER = 0x1F;
constexpr std::uint8_t INDEFINITE_LENGTH = 0x80;

bool is_digit(std::uint8_t b)
{
    return b >= '0' && b <= '9';
}

// Reads `count` decimal digits at `*pos` into `*value`; false if any is not a digit.
bool read_digits(Bytes text, std::size_t* pos, std::size_t count, int* value)
{
    // Subtracting rather than adding avoids overflow, which assumes `*pos` is at most
    // `text.size()`.
    if (text.size() - *pos < count) return false;
    int result = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = text[*pos + i];
        if (!is_digit(b)) return false;
        // Callers ask for 2 or 4 digits, so the result stays at most 9999 and cannot overflow an
        // int.
        result = result * 10 + (b - '0');
    }
    *pos += count;
    *value = result;
    return true;
}

}  // namespace

bool parse_element(Bytes in, Element* out, int depth)
{
    // A tag byte and the first length byte are the least any element has.
    if (in.size() < 2) return false;
    const Tag tag = in[0];
    // High tag numbers never occur in the structures read here.
    if ((tag & HIGH_TAG_NUMBER) == HIGH_TAG_NUMBER) return false;

    const std::uint8_t first = in[1];
    std::size_t header = 2;
    if (first == INDEFINITE_LENGTH) {
        // BER indefinite length: only for constructed elements; the contents run up to the
        // end-of-contents octets 00 00 at this level, so the elements inside are walked.
        if ((tag & CONSTRUCTED) == 0 || depth >= MAX_INDEFINITE_DEPTH) return false;
        std::size_t pos = header;
        for (;;) {
            // The inner elements are walked one by one and `pos` jumps past each whole element; a
            // 00 00 pair found between them ends the contents.
            if (in.size() - pos < 2) return false;  // unterminated
            if (in[pos] == 0 && in[pos + 1] == 0) break;
            Element inner;
            if (!parse_element(in.subspan(pos), &inner, depth + 1)) return false;
            pos += inner.whole.size();
        }
        out->tag = tag;
        // For example, 30 80 02 01 05 00 00 gives pos 5, contents 02 01 05 and a whole of 7 bytes,
        // end-of-contents included.
        out->contents = in.subspan(header, pos - header);
        out->whole = in.first(pos + 2);
        return true;
    }

    std::uint64_t length = 0;
    if (first < 0x80) {
        length = first;
    } else {
        // Long form. Non-minimal lengths (leading zero octets) are accepted as BER allows;
        // more than eight length octets, or the reserved 0xFF, are not.
        const std::size_t count = first & 0x7F;
        if (count > 8 || first == 0xFF) return false;
        // This cannot wrap because `in.size()` is at least 2, which equals `header` here.
        if (in.size() - header < count) return false;
        // For example, 82 01 00 gives count 2, length 256 and a header of 4 bytes.
        for (std::size_t i = 0; i < count; ++i) length = (length << 8) | in[header + i];
        header += count;
    }
    // The length is compared with what remains instead of being added to `header`, so a huge
    // length cannot wrap.
    if (length > in.size() - header) return false;
    out->tag = tag;
    out->contents = in.subspan(header, static_cast<std::size_t>(length));
    out->whole = in.first(header + static_cast<std::size_t>(length));
    return true;
}

bool Reader::read_any(Tag* tag, Reader* contents, Bytes* whole)
{
    Element element;
    // If parsing fails, `rest_` keeps its old value.
    if (!parse_element(rest_, &element)) return false;
    rest_ = rest_.subspan(element.whole.size());
    if (tag) *tag = element.tag;
    if (contents) *contents = Reader(element.contents);
    if (whole) *whole = element.whole;
    return true;
}

bool Reader::read(Tag tag, Reader* contents, Bytes* whole)
{
    if (!peek(tag)) return false;
    return read_any(nullptr, contents, whole);
}

bool Reader::read_optional(Tag tag, std::optional<Reader>* contents, Bytes* whole)
{
    contents->reset();
    // An absent tag is not an error: the result is true with an empty `*contents`; only a
    // malformed element carrying the tag returns false.
    if (!peek(tag)) return true;
    Reader inner;
    if (!read(tag, &inner, whole)) return false;
    *contents = inner;
    return true;
}

bool Reader::read_value(Tag tag, Bytes* value)
{
    Reader inner;
    if (!read(tag, &inner)) return false;
    *value = inner.rest();
    return true;
}

bool Reader::skip(Tag tag)
{
    return read(tag, nullptr);
}

bool Reader::skip_any()
{
    return read_any(nullptr, nullptr);
}

bool oid_equals(Bytes oid, Bytes expected)
{
    return std::equal(oid.begin(), oid.end(), expected.begin(), expected.end());
}

std::optional<std::chrono::sys_seconds> parse_time(Tag tag, Bytes text)
{
    using namespace std::chrono;
    std::size_t pos = 0;
    int year = 0;
    if (tag == UTC_TIME) {
        if (!read_digits(text, &pos, 2, &year)) return std::nullopt;
        // The two-digit year pivots at 50, so 49 gives 2049 and 50 gives 1950.
        year += year >= 50 ? 1900 : 2000;
    } else if (tag == GENERALIZED_TIME) {
        if (!read_digits(text, &pos, 4, &year)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!read_digits(text, &pos, 2, &month) || !read_digits(text, &pos, 2, &day) ||
        !read_digits(text, &pos, 2, &hour) || !read_digits(text, &pos, 2, &minute) ||
        !read_digits(text, &pos, 2, &second)) {
        return std::nullopt;
    }
    // Some signers write a fraction of a second in GeneralizedTime; it is dropped.
    if (tag == GENERALIZED_TIME && pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
        ++pos;
        const std::size_t digits_from = pos;
        while (pos < text.size() && is_digit(text[pos])) ++pos;
        if (pos == digits_from) return std::nullopt;
    }
    // The text must end in exactly one "Z"; an offset such as "+0100", or trailing bytes, is
    // refused.
    if (pos + 1 != text.size() || text[pos] != 'Z') return std::nullopt;

    const year_month_day date{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                              std::chrono::day{unsigned(day)}};
    // date.ok() refuses days like February 30, and a leap second 60 is refused too.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return sys_days{date} + hours{hour} + minutes{minute} + seconds{second};
}

bool read_time(Reader* in, std::chrono::sys_seconds* out)
{
    // The reading is done on a copy, so `*in` only moves when the time is valid.
    Reader copy = *in;
    Tag tag = 0;
    Reader value;
    if (!copy.read_any(&tag, &value)) return false;
    const auto time = parse_time(tag, value.rest());
    if (!time) return false;
    *in = copy;
    *out = *time;
    return true;
}

std::uint64_t bit_length(Bytes big_endian)
{
    std::size_t i = 0;
    while (i < big_endian.size() && big_endian[i] == 0) ++i;
    if (i == big_endian.size()) return 0;
    std::uint64_t bits = 8;
    // For example, 00 01 FF skips one zero, finds top 0x01 and leaves bits at 1, giving 1 + 8 = 9.
    for (std::uint8_t top = big_endian[i]; (top & 0x80) == 0; top = std::uint8_t(top << 1)) --bits;
    return bits + 8 * std::uint64_t(big_endian.size() - i - 1);
}

void append_element(std::vector<std::uint8_t>* out, Tag tag, Bytes contents)
{
    out->push_back(tag);
    const std::uint64_t length = contents.size();
    if (length < 0x80) {
        out->push_back(std::uint8_t(length));
    } else {
        int count = 0;
        // The count is the number of significant length octets; for 300 = 0x012C it is 2, giving
        // the header 82 01 2C.
        for (std::uint64_t rest = length; rest != 0; rest >>= 8) ++count;
        out->push_back(std::uint8_t(0x80 | count));
        for (int i = count - 1; i >= 0; --i) out->push_back(std::uint8_t(length >> (8 * i)));
    }
    out->insert(out->end(), contents.begin(), contents.end());
}

}  // namespace der
