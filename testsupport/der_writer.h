#pragma once
// A small DER writer for the fixtures: every byte of a certificate or a CMS structure is
// chosen here, so tests can also write what a strict encoder never would (attributes out of
// order, BER indefinite lengths, empty sets).

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace fixtures::der {

using Bytes = std::vector<std::uint8_t>;

// Universal tags used by the fixtures.
inline constexpr std::uint8_t BOOLEAN = 0x01;
inline constexpr std::uint8_t INTEGER = 0x02;
inline constexpr std::uint8_t BIT_STRING = 0x03;
inline constexpr std::uint8_t OCTET_STRING = 0x04;
inline constexpr std::uint8_t NULL_TAG = 0x05;
inline constexpr std::uint8_t OID = 0x06;
inline constexpr std::uint8_t UTF8_STRING = 0x0C;
inline constexpr std::uint8_t PRINTABLE_STRING = 0x13;
inline constexpr std::uint8_t UTC_TIME = 0x17;
inline constexpr std::uint8_t GENERALIZED_TIME = 0x18;
inline constexpr std::uint8_t SEQUENCE = 0x30;
inline constexpr std::uint8_t SET = 0x31;

// Context-specific tags: [n] constructed (0xA0 | n) and [n] primitive (0x80 | n).
constexpr std::uint8_t context(int n)
{
    return static_cast<std::uint8_t>(0xA0 | n);
}
constexpr std::uint8_t context_primitive(int n)
{
    return static_cast<std::uint8_t>(0x80 | n);
}

// Tag, definite length in the shortest form, contents.
Bytes tlv(std::uint8_t tag, const Bytes& contents);
// Tag, the BER indefinite-length marker 0x80, contents, end-of-contents octets 00 00.
Bytes indefinite(std::uint8_t tag, const Bytes& contents);

Bytes concat(std::initializer_list<Bytes> parts);
Bytes concat(const std::vector<Bytes>& parts);

Bytes sequence(std::initializer_list<Bytes> elements);
// SET OF in the order given (DER would sort the encodings: see sorted()).
Bytes set(const std::vector<Bytes>& elements);
// The encodings sorted as DER requires for SET OF.
std::vector<Bytes> sorted(std::vector<Bytes> elements);

Bytes integer(std::uint64_t value);
// A non-negative INTEGER from big-endian magnitude bytes (a leading 0x00 is added when needed).
Bytes unsigned_integer(const Bytes& magnitude);
Bytes oid(std::string_view dotted);
Bytes null();
Bytes boolean(bool value);
Bytes octet_string(const Bytes& value);
Bytes bit_string(const Bytes& value);  // no unused bits
Bytes utf8_string(std::string_view text);
Bytes printable_string(std::string_view text);

enum class TimeForm {
    Auto,         // UTCTime for the years 1950 to 2049, GeneralizedTime otherwise
    Utc,          // UTCTime, two-digit year
    Generalized,  // GeneralizedTime, four-digit year
};
Bytes time(std::chrono::sys_seconds at, TimeForm form = TimeForm::Auto);

}  // namespace fixtures::der
