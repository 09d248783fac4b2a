/*
 * Finds the first "-----BEGIN " marker in a byte text, takes its label up to the next "-----" on
 * the same line, and decodes as base64 everything between there and the next "-----END".
 * first_block finds those bounds and hands the body to decode_base64, which classifies each byte
 * with base64_class, skips whitespace and packs every four six-bit digits into three bytes. Every
 * failure returns std::nullopt and, when `failure` is not null, a message in `*failure`.
 */
#include "pem.h"

#include <algorithm>
#include <string_view>

namespace pem {
namespace {

constexpr std::string_view BEGIN = "-----BEGIN ";
constexpr std::string_view END = "-----END";
constexpr std::string_view DASHES = "-----";

// 0-63 for a base64 digit, 64 for '=', 65 for whitespace, 66 for anything else.
int base64_class(std::uint8_t b)
{
    if (b >= 'A' && b <= 'Z') return b - 'A';
    if (b >= 'a' && b <= 'z') return b - 'a' + 26;
    if (b >= '0' && b <= '9') return b - '0' + 52;
    if (b == '+') return 62;
    if (b == '/') return 63;
    if (b == '=') return 64;
    if (b == ' ' || b == '\t' || b == '\r' || b == '\n' || b == '\v' || b == '\f') return 65;
    return 66;
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view body, std::string* failure)
{
    std::vector<std::uint8_t> out;
    // An upper bound: whitespace and padding only make the output smaller.
    out.reserve(body.size() / 4 * 3);
    std::uint32_t group = 0;
    int digits = 0;
    int padding = 0;
    for (const char ch : body) {
        const int c = base64_class(static_cast<std::uint8_t>(ch));
        if (c == 65) continue;
        // Padding may repeat, but once one "=" is seen no further digit is accepted, so padding
        // can only close the body.
        if (c == 66 || (c < 64 && padding > 0)) {  // a stray byte, or a digit after "="
            if (failure) *failure = "treść bloku PEM nie jest poprawnym base64";
            return std::nullopt;
        }
        if (c == 64) {
            ++padding;
            continue;
        }
        // Holds up to 24 bits; after the fourth digit they are written out as three bytes, most
        // significant first.
        group = (group << 6) | std::uint32_t(c);
        if (++digits == 4) {
            out.push_back(std::uint8_t(group >> 16));
            out.push_back(std::uint8_t(group >> 8));
            out.push_back(std::uint8_t(group));
            group = 0;
            digits = 0;
        }
    }
    // What is left must be a whole group, or two or three digits closed by matching padding.
    const bool complete = (digits == 0 && padding == 0) || (digits == 2 && padding == 2) ||
                          (digits == 3 && padding == 1);
    if (!complete) {
        if (failure) *failure = "treść bloku PEM nie jest poprawnym base64";
        return std::nullopt;
    }
    // Two digits are 12 bits, of which the low 4 are padding: digits 16 and 16 give group 0x410,
    // and shifting by 4 gives the byte 0x41.
    if (digits == 2) {
        out.push_back(std::uint8_t(group >> 4));
    } else if (digits == 3) {
        // Three digits are 18 bits; the low 2 are dropped, and the cast to uint8_t keeps only the
        // low byte of each shift.
        out.push_back(std::uint8_t(group >> 10));
        out.push_back(std::uint8_t(group >> 2));
    }
    return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> first_block(std::span<const std::uint8_t> text,
                                                     std::string* failure)
{
    // The bytes are viewed as characters without copying; every offset below indexes into this
    // view.
    const std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
    const std::size_t begin = all.find(BEGIN);
    if (begin == std::string_view::npos) {
        if (failure) *failure = "brak bloku PEM (-----BEGIN ...-----)";
        return std::nullopt;
    }
    // The label runs to the closing dashes on the same line; its wording is not checked.
    const std::size_t label_end = all.find(DASHES, begin + BEGIN.size());
    // The closing dashes must come before the first newline after the marker; text with no newline
    // at all still passes.
    const std::size_t line_end = all.find('\n', begin);
    if (label_end == std::string_view::npos ||
        (line_end != std::string_view::npos && label_end > line_end)) {
        if (failure) *failure = "niepełny nagłówek bloku PEM";
        return std::nullopt;
    }
    const std::size_t body_begin = label_end + DASHES.size();
    // "-----END" is searched only after the header, and whatever follows it, including any later
    // block, is ignored.
    const std::size_t end = all.find(END, body_begin);
    if (end == std::string_view::npos) {
        if (failure) *failure = "brak końca bloku PEM (-----END ...-----)";
        return std::nullopt;
    }
    return decode_base64(all.substr(body_begin, end - body_begin), failure);
}

}  // namespace pem
