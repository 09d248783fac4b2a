#pragma once
// The searches over the raw file bytes: "/Encrypt", the first well-formed /ByteRange array and
// the /Contents hex strings around it, made together in one left-to-right pass.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "weryfikacja_bez_hasla.h"

struct evp_md_ctx_st;  // OpenSSL's EVP_MD_CTX

namespace verification {

// Space, tab, line feed, vertical tab, form feed, carriage return; not NUL.
constexpr bool is_whitespace(std::uint8_t b)
{
    return b == ' ' || (b >= 0x09 && b <= 0x0D);
}

constexpr bool is_hex_digit(std::uint8_t b)
{
    return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
}

// How many bytes the search looks at in one step: the widest the processor allows unless a
// test narrows it, so that every path is checked on any machine.
enum class WideSearch { Widest, Sse2, Bytewise };
void set_wide_search(WideSearch search);

// One "/Contents" hex string: `name` is the offset of its "/", `open` of its "<", `close`
// of its ">".
struct HexCandidate
{
    std::size_t name = 0;
    std::size_t open = 0;
    std::size_t close = 0;
};

// The pass may be fed the file as it is being read: `advance` examines what lies before
// `available` and leaves a match that could still run on past it for a later call. Every
// byte is looked at once, except a match cut by `available`, which is looked at again.
class DocumentScanner
{
public:
    // `file` is the whole buffer, of which only the first `available` bytes are read.
    DocumentScanner(std::span<const std::uint8_t> file, bool find_encrypt);

    // Examines the bytes before `available`; with `final`, `available` is the file's end and
    // every match is decided.
    void advance(std::size_t available, bool final);

    // Nothing more to look for: "/Encrypt" (if wanted), the array and the nearest hex string
    // after it have been found.
    bool finished() const;
    // Where the next call resumes.
    std::size_t position() const { return pos_; }

    bool encrypted() const { return encrypted_; }
    // Whether any "/Contents" hex string has been found yet.
    bool found_hex_string() const { return before_ || after_; }
    // The "<" of the earlier of the hex strings held so far; the file's end when none is.
    std::size_t earliest_hex_open() const;
    const std::optional<ByteRange>& byte_range() const { return range_; }
    // The hex string nearest to the array (the earlier one of two at the same distance).
    std::optional<HexCandidate> chosen() const;

private:
    enum class Match { Yes, No, NeedMore };

    std::size_t next_hit(std::size_t from) const;
    Match match_literal(std::size_t at, const char* literal, std::size_t length) const;
    Match match_byte_range(std::size_t at, ByteRange* range, std::size_t* end) const;
    Match match_contents(std::size_t at, HexCandidate* candidate) const;
    Match at_end() const { return final_ ? Match::No : Match::NeedMore; }

    const std::uint8_t* data_;
    std::size_t end_ = 0;
    bool final_ = false;
    std::size_t pos_ = 0;
    bool find_encrypt_;
    bool encrypted_ = false;
    std::optional<ByteRange> range_;
    std::size_t range_at_ = 0;
    std::optional<HexCandidate> before_;
    std::optional<HexCandidate> after_;
};

// Feeds the byte range's two spans, each cut to the file, to `ctx` and finishes the digest.
// `fed` bytes from the start of span 1 have been fed to `ctx` already and are left out.
// Returns std::nullopt and fills `*failure` only when the digest library itself fails.
std::optional<std::vector<std::uint8_t>> finish_byte_range_digest(
    evp_md_ctx_st* ctx, std::span<const std::uint8_t> file, const ByteRange& range,
    std::size_t fed, std::string* failure);

// The located signature with its hex string's body copied out, whitespace removed.
SignatureLocation make_location(std::span<const std::uint8_t> file, const DocumentScanner& scan);

// True when the byte range (a, b, c, d) starts the file (a = 0, b > 0), leaves out exactly
// the chosen hex string from its "<" to its ">" (a + b at "<", c just past ">"), and only
// whitespace follows c + d, which lies within the file.
bool signature_covers_file(std::span<const std::uint8_t> file, const ByteRange& range,
                           std::size_t hex_begin, std::size_t hex_end);

}  // namespace verification
