#include "byte_range.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define WERYFIKATOR_SSE2 1
#endif
// 32 bytes at a time where the compiler can build it alongside and the processor has it.
#if defined(WERYFIKATOR_SSE2) && (defined(__GNUC__) || defined(__clang__)) && \
    (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define WERYFIKATOR_AVX2 1
#endif

namespace verification {
namespace {

constexpr char ENCRYPT[] = "/Encrypt";
constexpr char BYTE_RANGE[] = "/ByteRange";
constexpr char CONTENTS[] = "/Contents";

constexpr bool is_digit(std::uint8_t b)
{
    return b >= '0' && b <= '9';
}

// The second byte of every name searched for: "/B"yteRange, "/C"ontents, "/E"ncrypt.
constexpr bool is_wanted_initial(std::uint8_t b)
{
    return b == 'B' || b == 'C' || b == 'E';
}

#ifdef WERYFIKATOR_SSE2
// In the 64-byte block at `p`, given which of its bytes are "/" and which are "B" to "E"
// (a bit each), the first "/" followed by a wanted letter; 64 when there is none. The
// letter after the last byte is read from the block after.
inline std::size_t first_hit(const std::uint8_t* p, std::uint64_t slashes,
                             std::uint64_t next_letters)
{
    std::uint64_t hits = slashes & ((next_letters >> 1) | (std::uint64_t{1} << 63));
    while (hits != 0) {
        const int bit = std::countr_zero(hits);
        if (is_wanted_initial(p[bit + 1])) return std::size_t(bit);  // "D" is let through
        hits &= hits - 1;
    }
    return 64;
}
#endif

#ifdef WERYFIKATOR_AVX2
// The wide part of DocumentScanner::next_hit with AVX2: from `i`, 64 bytes at a time while
// more than 64 remain. Returns the first hit, or where fewer than 65 bytes remain.
__attribute__((target("avx2"))) std::size_t next_hit_avx2(const std::uint8_t* data, std::size_t i,
                                                          std::size_t end)
{
    const __m256i slash = _mm256_set1_epi8('/');
    const __m256i letter_b = _mm256_set1_epi8('B');
    const __m256i three = _mm256_set1_epi8(3);
    // Lambdas would not take on the target, so the steps are written out.
#define WERYFIKATOR_MASK(v) std::uint64_t(std::uint32_t(_mm256_movemask_epi8(v)))
#define WERYFIKATOR_LETTERS(v, t)      \
    (t = _mm256_sub_epi8(v, letter_b), \
     WERYFIKATOR_MASK(_mm256_cmpeq_epi8(_mm256_min_epu8(t, three), t)))
    while (end - i > 64) {
        const std::uint8_t* p = data + i;
        _mm_prefetch(reinterpret_cast<const char*>(p + 2048), _MM_HINT_T0);
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        // Without a branch on the slashes alone: in compressed or encrypted bytes every
        // fifth block has one, too often and too randomly for the branch to be foreseen.
        const std::uint64_t slashes = WERYFIKATOR_MASK(_mm256_cmpeq_epi8(v0, slash)) |
                                      WERYFIKATOR_MASK(_mm256_cmpeq_epi8(v1, slash)) << 32;
        __m256i t0;
        __m256i t1;
        const std::uint64_t next_letters =
            WERYFIKATOR_LETTERS(v0, t0) | (WERYFIKATOR_LETTERS(v1, t1) << 32);
        const std::size_t hit = first_hit(p, slashes, next_letters);
        if (hit < 64) return i + hit;
        i += 64;
    }
#undef WERYFIKATOR_LETTERS
#undef WERYFIKATOR_MASK
    return i;
}

// Asked once, at load; the explicit init makes the answer right even if this runs before the
// compiler's own start-up code has looked at the processor.
const bool HAS_AVX2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

std::atomic<WideSearch> g_wide_search{WideSearch::Widest};

}  // namespace

void set_wide_search(WideSearch search)
{
    g_wide_search.store(search, std::memory_order_relaxed);
}

DocumentScanner::DocumentScanner(std::span<const std::uint8_t> file, bool find_encrypt)
    : data_(file.data()), find_encrypt_(find_encrypt)
{
}

bool DocumentScanner::finished() const
{
    return (!find_encrypt_ || encrypted_) && range_ && after_;
}

// The first offset i >= from with a "/" at i and "B", "C" or "E" at i + 1, both before end_;
// end_ - 1 when there is none. The whole file goes through here, so it looks at 64 bytes at
// a time where the processor allows and only stops at the rare "/" with a wanted letter.
std::size_t DocumentScanner::next_hit(std::size_t from) const
{
    const std::size_t last = end_ - 1;  // callers make sure end_ >= 2
    std::size_t i = from;
    const WideSearch wide = g_wide_search.load(std::memory_order_relaxed);
#ifdef WERYFIKATOR_AVX2
    if (HAS_AVX2 && wide == WideSearch::Widest) {
        i = next_hit_avx2(data_, i, end_);
        if (end_ - i > 64) return i;  // a hit
    }
#endif
#ifdef WERYFIKATOR_SSE2
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i letter_b = _mm_set1_epi8('B');
    const __m128i three = _mm_set1_epi8(3);
    const auto mask = [](__m128i v) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)));
    };
    // "B" to "E": the byte minus 'B' is at most 3 (unsigned); "D" is let through and refused
    // below.
    const auto letters = [&](__m128i v) {
        const __m128i t = _mm_sub_epi8(v, letter_b);
        return mask(_mm_cmpeq_epi8(_mm_min_epu8(t, three), t));
    };
    // Each block also reads the byte after it, for the letter that follows its last byte.
    while (wide != WideSearch::Bytewise && end_ - i > 64) {
        const std::uint8_t* p = data_ + i;
        _mm_prefetch(reinterpret_cast<const char*>(p + 2048), _MM_HINT_T0);
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
        // No branch on the slashes alone (see next_hit_avx2).
        const std::uint64_t slashes =
            mask(_mm_cmpeq_epi8(v0, slash)) | mask(_mm_cmpeq_epi8(v1, slash)) << 16 |
            mask(_mm_cmpeq_epi8(v2, slash)) << 32 | mask(_mm_cmpeq_epi8(v3, slash)) << 48;
        const std::uint64_t next_letters =
            letters(v0) | letters(v1) << 16 | letters(v2) << 32 | letters(v3) << 48;
        const std::size_t hit = first_hit(p, slashes, next_letters);
        if (hit < 64) return i + hit;
        i += 64;
    }
#endif
    while (i < last) {
        const void* found = std::memchr(data_ + i, '/', last - i);
        if (!found) return last;
        i = std::size_t(static_cast<const std::uint8_t*>(found) - data_);
        if (is_wanted_initial(data_[i + 1])) return i;
        ++i;
    }
    return last;
}

DocumentScanner::Match DocumentScanner::match_literal(std::size_t at, const char* literal,
                                                      std::size_t length) const
{
    const std::size_t available = std::min(length, end_ - at);
    if (std::memcmp(data_ + at, literal, available) != 0) return Match::No;
    return available == length ? Match::Yes : at_end();
}

// "/ByteRange", whitespace, "[", whitespace, four runs of digits separated by whitespace,
// whitespace, "]". Anything else at any point (a sign, a decimal point, an "R", a comment, a
// NUL, a fifth number) makes this occurrence no array.
DocumentScanner::Match DocumentScanner::match_byte_range(std::size_t at, ByteRange* range,
                                                         std::size_t* end) const
{
    const Match name = match_literal(at, BYTE_RANGE, sizeof BYTE_RANGE - 1);
    if (name != Match::Yes) return name;
    std::size_t j = at + sizeof BYTE_RANGE - 1;
    const auto skip_whitespace = [&] {
        const std::size_t from = j;
        while (j < end_ && is_whitespace(data_[j])) ++j;
        return j - from;
    };
    skip_whitespace();
    if (j == end_) return at_end();
    if (data_[j] != '[') return Match::No;
    ++j;
    skip_whitespace();
    std::uint64_t numbers[4] = {};
    for (std::uint64_t& number : numbers) {
        if (&number != numbers && skip_whitespace() == 0) {
            return j == end_ ? at_end() : Match::No;
        }
        if (j == end_) return at_end();
        if (!is_digit(data_[j])) return Match::No;
        constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
        for (; j < end_ && is_digit(data_[j]); ++j) {
            // Saturates: a number beyond 64 bits lies beyond the end of any file anyway.
            const unsigned digit = data_[j] - '0';
            number = number > (MAX - digit) / 10 ? MAX : number * 10 + digit;
        }
        if (j == end_) return at_end();
    }
    skip_whitespace();
    if (j == end_) return at_end();
    if (data_[j] != ']') return Match::No;
    *range = ByteRange{numbers[0], numbers[1], numbers[2], numbers[3]};
    *end = j + 1;
    return Match::Yes;
}

// "/Contents", whitespace, "<", one or more hex digits or whitespace, ">". A reference, a
// literal string, a dictionary or an array after the name makes it no candidate.
DocumentScanner::Match DocumentScanner::match_contents(std::size_t at,
                                                       HexCandidate* candidate) const
{
    const Match name = match_literal(at, CONTENTS, sizeof CONTENTS - 1);
    if (name != Match::Yes) return name;
    std::size_t j = at + sizeof CONTENTS - 1;
    while (j < end_ && is_whitespace(data_[j])) ++j;
    if (j == end_) return at_end();
    if (data_[j] != '<') return Match::No;
    const std::size_t open = j++;
    while (j < end_ && (is_hex_digit(data_[j]) || is_whitespace(data_[j]))) ++j;
    if (j == end_) return at_end();
    if (j == open + 1 || data_[j] != '>') return Match::No;
    *candidate = HexCandidate{at, open, j};
    return Match::Yes;
}

void DocumentScanner::advance(std::size_t available, bool final)
{
    end_ = available;
    final_ = final;
    while (!finished()) {
        if (end_ < 2 || pos_ >= end_ - 1) {
            if (final_) pos_ = end_;
            return;
        }
        const std::size_t at = next_hit(pos_);
        if (at >= end_ - 1) {
            // A "/" in the last byte read waits for the byte after it.
            pos_ = final_ ? end_ : end_ - 1;
            return;
        }
        std::size_t resume = at + 1;
        Match match = Match::No;
        switch (data_[at + 1]) {
            case 'E':
                if (find_encrypt_ && !encrypted_) {
                    match = match_literal(at, ENCRYPT, sizeof ENCRYPT - 1);
                    if (match == Match::Yes) encrypted_ = true;
                }
                break;
            case 'B':
                if (!range_) {
                    ByteRange range;
                    std::size_t end = 0;
                    match = match_byte_range(at, &range, &end);
                    if (match == Match::Yes) {
                        range_ = range;
                        range_at_ = at;
                        resume = end;
                    }
                }
                break;
            case 'C':
                if (!after_) {
                    HexCandidate candidate;
                    match = match_contents(at, &candidate);
                    if (match == Match::Yes) {
                        (range_ ? after_ : before_) = candidate;
                        resume = candidate.close + 1;  // its body holds no "/"
                    }
                }
                break;
            default:
                break;
        }
        if (match == Match::NeedMore) {
            pos_ = at;
            return;
        }
        pos_ = resume;
    }
}

std::size_t DocumentScanner::earliest_hex_open() const
{
    std::size_t open = end_;
    if (before_) open = std::min(open, before_->open);
    if (after_) open = std::min(open, after_->open);
    return open;
}

std::optional<HexCandidate> DocumentScanner::chosen() const
{
    if (!range_) return std::nullopt;
    if (before_ && after_) {
        // Of two at the same distance, the earlier one.
        return range_at_ - before_->name <= after_->name - range_at_ ? before_ : after_;
    }
    return before_ ? before_ : after_;
}

SignatureLocation make_location(std::span<const std::uint8_t> file, const DocumentScanner& scan)
{
    SignatureLocation location;
    location.byte_range = scan.byte_range();
    if (const auto hex = scan.chosen()) {
        location.contents_found = true;
        location.hex_begin = hex->open;
        location.hex_end = hex->close + 1;
        for (std::size_t i = hex->open + 1; i < hex->close; ++i) {
            if (!is_whitespace(file[i])) location.contents_hex.push_back(char(file[i]));
        }
    }
    return location;
}

bool signature_covers_file(std::span<const std::uint8_t> file, const ByteRange& range,
                           std::size_t hex_begin, std::size_t hex_end)
{
    if (range.offset1 != 0 || range.length1 == 0) return false;
    if (hex_end <= hex_begin || hex_end > file.size()) return false;
    if (range.length1 != hex_begin || range.offset2 != hex_end) return false;
    if (range.length2 > file.size() - hex_end) return false;
    for (std::size_t i = hex_end + std::size_t(range.length2); i < file.size(); ++i) {
        if (!is_whitespace(file[i])) return false;
    }
    return true;
}

}  // namespace verification

SignatureLocation locate_signature(std::span<const std::uint8_t> file)
{
    verification::DocumentScanner scan(file, false);
    scan.advance(file.size(), true);
    return verification::make_location(file, scan);
}

std::pair<std::optional<ByteRange>, std::optional<std::string>>
find_signature_byte_range_and_contents(std::span<const std::uint8_t> file)
{
    SignatureLocation location = locate_signature(file);
    if (!location.contents_found) return {location.byte_range, std::nullopt};
    return {location.byte_range, std::move(location.contents_hex)};
}

namespace verification {

std::optional<std::vector<std::uint8_t>> finish_byte_range_digest(
    EVP_MD_CTX* ctx, std::span<const std::uint8_t> file, const ByteRange& range, std::size_t fed,
    std::string* failure)
{
    // Each span is cut to the file; offsets and lengths are compared, never added, so no
    // value can wrap.
    const auto cut = [&](std::uint64_t offset, std::uint64_t length) {
        if (offset >= file.size()) return std::span<const std::uint8_t>();
        const std::size_t start = std::size_t(offset);
        const std::size_t rest = file.size() - start;
        return file.subspan(start, length < rest ? std::size_t(length) : rest);
    };
    const std::span<const std::uint8_t> first = cut(range.offset1, range.length1);
    const std::span<const std::uint8_t> spans[] = {first.subspan(std::min(fed, first.size())),
                                                   cut(range.offset2, range.length2)};
    const auto fail = [&](const char* what) -> std::optional<std::vector<std::uint8_t>> {
        if (failure) *failure = what;
        return std::nullopt;
    };
    constexpr std::size_t PIECE = std::size_t{1} << 20;
    for (const auto& span : spans) {
        for (std::size_t done = 0; done < span.size(); done += PIECE) {
            const std::size_t n = std::min(PIECE, span.size() - done);
            if (EVP_DigestUpdate(ctx, span.data() + done, n) != 1) {
                return fail("błąd funkcji skrótu");
            }
        }
    }
    std::vector<std::uint8_t> digest(std::size_t(EVP_MD_CTX_get_size(ctx)));
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx, digest.data(), &length) != 1) {
        return fail("błąd funkcji skrótu");
    }
    digest.resize(length);
    return digest;
}

}  // namespace verification

std::optional<std::vector<std::uint8_t>> compute_byte_range_digest(
    std::span<const std::uint8_t> file, const ByteRange& range, DigestAlgorithm algorithm,
    std::string* failure)
{
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                      &EVP_MD_CTX_free);
    const EVP_MD* md = algorithm == DigestAlgorithm::Sha512 ? EVP_sha512() : EVP_sha256();
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) {
        if (failure) *failure = "nie udało się uruchomić funkcji skrótu";
        return std::nullopt;
    }
    return verification::finish_byte_range_digest(ctx.get(), file, range, 0, failure);
}
