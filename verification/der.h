#pragma once
// A small reader for DER, and for the BER that signing software writes (indefinite lengths
// on constructed elements), over bytes it does not own. A read either succeeds and advances
// or returns false and leaves the reader where it was; nothing here throws or allocates.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace der {

using Bytes = std::span<const std::uint8_t>;

// Identifier octets. Only low tag numbers (below 31) are read; that is all CMS and X.509 use.
using Tag = std::uint8_t;
constexpr Tag INTEGER = 0x02;
constexpr Tag BIT_STRING = 0x03;
constexpr Tag OCTET_STRING = 0x04;
constexpr Tag OBJECT_IDENTIFIER = 0x06;
constexpr Tag UTC_TIME = 0x17;
constexpr Tag GENERALIZED_TIME = 0x18;
constexpr Tag SEQUENCE = 0x30;
constexpr Tag SET = 0x31;
constexpr Tag CONSTRUCTED = 0x20;

// [n] with the constructed bit, as EXPLICIT tags and IMPLICIT SET OF/SEQUENCE OF carry it.
constexpr Tag context_constructed(unsigned n)
{
    return static_cast<Tag>(0xA0 | n);
}

// How deep indefinite-length elements may nest inside each other; deeper input is refused
// rather than recursed into.
constexpr int MAX_INDEFINITE_DEPTH = 64;

class Reader
{
public:
    Reader() = default;
    explicit Reader(Bytes bytes) : rest_(bytes) {}

    bool empty() const { return rest_.empty(); }
    Bytes rest() const { return rest_; }

    // Reads the next element whatever its tag. `*contents` gets its content octets (for an
    // indefinite length: those between the header and the end-of-contents octets); `*whole`,
    // if given, the element exactly as received, header and end-of-contents included.
    [[nodiscard]] bool read_any(Tag* tag, Reader* contents, Bytes* whole = nullptr);

    // Reads one `tag` element; false if the next element has another tag or is malformed.
    [[nodiscard]] bool read(Tag tag, Reader* contents, Bytes* whole = nullptr);

    // Reads a `tag` element if the next element has that tag; an absent element is no failure
    // and leaves `*contents` empty.
    [[nodiscard]] bool read_optional(Tag tag, std::optional<Reader>* contents,
                                     Bytes* whole = nullptr);

    // The content octets of a `tag` element (for primitive values).
    [[nodiscard]] bool read_value(Tag tag, Bytes* value);

    [[nodiscard]] bool skip(Tag tag);
    [[nodiscard]] bool skip_any();

    // True when the next element's identifier octet is `tag` (nothing is checked beyond it).
    bool peek(Tag tag) const { return !rest_.empty() && rest_[0] == tag; }

private:
    Bytes rest_;
};

// One element at the start of `in`: its tag, content octets and whole encoding.
struct Element
{
    Tag tag = 0;
    Bytes contents;
    Bytes whole;
};

// Parses the first element of `in`; trailing bytes are left alone. `depth` counts the
// indefinite-length elements that enclose it.
[[nodiscard]] bool parse_element(Bytes in, Element* out, int depth = 0);

// Equality of an OBJECT IDENTIFIER's content octets with a known encoding.
bool oid_equals(Bytes oid, Bytes expected);

// UTCTime ("YYMMDDHHMMSSZ", years 50-99 as 19xx, 00-49 as 20xx, as RFC 5280 reads them) and
// GeneralizedTime ("YYYYMMDDHHMMSS", optional fraction of a second, "Z") as UTC instants.
// Anything else, or a date that does not exist, gives std::nullopt.
std::optional<std::chrono::sys_seconds> parse_time(Tag tag, Bytes contents);

// Reads the next element as a UTCTime or GeneralizedTime.
[[nodiscard]] bool read_time(Reader* in, std::chrono::sys_seconds* out);

// The position of the highest set bit of a big-endian unsigned number (0 for zero).
std::uint64_t bit_length(Bytes big_endian);

// The one thing written rather than read: `tag`, `contents`' length in the shortest form,
// then `contents`, appended to `out` (the only function here that allocates).
void append_element(std::vector<std::uint8_t>* out, Tag tag, Bytes contents);

}  // namespace der
