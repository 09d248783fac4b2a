#include "weryfikacja_bez_hasla.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "byte_range.h"
#include "der.h"
#include "helper_threads.h"
#include "pem.h"
#include "public_key.h"
#include "verifier_options.h"

namespace verification {
namespace {

using der::Bytes;
using der::Reader;

constexpr std::uint8_t OID_SIGNED_DATA[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
constexpr std::uint8_t OID_MESSAGE_DIGEST[] = {0x2A, 0x86, 0x48, 0x86, 0xF7,
                                               0x0D, 0x01, 0x09, 0x04};
constexpr std::uint8_t OID_SIGNING_TIME[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x05};
constexpr std::uint8_t OID_RSASSA_PSS[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0A};
// Keys whose subjectPublicKey is a raw point or string, not DER: EC, X25519, X448, Ed25519,
// Ed448. A compressed EC point can happen to look like an INTEGER, so these never count as
// one.
constexpr std::uint8_t OID_EC_PUBLIC_KEY[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
constexpr std::uint8_t OID_X25519[] = {0x2B, 0x65, 0x6E};
constexpr std::uint8_t OID_X448[] = {0x2B, 0x65, 0x6F};
constexpr std::uint8_t OID_ED25519[] = {0x2B, 0x65, 0x70};
constexpr std::uint8_t OID_ED448[] = {0x2B, 0x65, 0x71};

constexpr char NOT_FOUND[] =
    "Nie znaleziono struktury podpisu (/ByteRange, /Contents) w dokumencie.";
constexpr char NO_SIGNER_INFO[] = "Struktura CMS nie zawiera informacji o podpisującym.";
constexpr char NO_CERTIFICATE[] = "Struktura CMS nie zawiera certyfikatu podpisującego.";
constexpr char NO_MESSAGE_DIGEST[] =
    "Brak atrybutu messageDigest w podpisie - nietypowa struktura, wymaga ręcznej analizy.";
constexpr char OUT_OF_MEMORY[] = "za mało pamięci";

std::string read_error(const std::string& description)
{
    return "Nie udało się odczytać pliku: " + description;
}

std::string digest_error(const std::string& description)
{
    return "Błąd liczenia hasha z ByteRange: " + description;
}

std::string hex_error(const std::string& description)
{
    return "Nieprawidłowy format /Contents (nie jest poprawnym hex): " + description;
}

std::string cms_error(const std::string& kind, const std::string& description)
{
    return "Błąd parsowania/weryfikacji struktury CMS: " + kind + ": " + description;
}

std::string der_error(const char* element)
{
    return cms_error("DER", std::string("nieprawidłowe kodowanie elementu ") + element);
}

// How far a verification got, so that an exception caught at the top is told with the
// text of the step it interrupted.
enum class Stage { Read, Digest, Decode, Cms };

std::string os_description(int error_number, const char* fallback)
{
    return error_number != 0 ? std::generic_category().message(error_number) : fallback;
}

struct Document
{
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;

    std::span<const std::uint8_t> view() const { return {bytes.get(), size}; }
};

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

DigestContext new_sha256()
{
    DigestContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) ctx.reset();
    return ctx;
}

// What the reading has handed on to the hashing.
struct Progress
{
    std::size_t read = 0;          // bytes in the buffer
    std::size_t scanned = 0;       // bytes the search has passed over
    bool found_hex = false;        // a hex string has been found, the earliest at:
    std::size_t earliest_hex = 0;  // its "<"
    bool ended = false;            // `read` is the whole document

    // How far the first span's digest may go: to the "<" of the first hex string found,
    // and never beyond what the search has passed over.
    std::size_t first_span_end() const
    {
        return found_hex ? std::min(scanned, earliest_hex) : scanned;
    }
};

// The digests made while the document is read.
//
// The first span's digest: in a signed file the first span starts the file and runs up to
// the signature's hex string, so the bytes are hashed up to the first hex string found. The
// work is used only when the byte range confirms it (see covers); otherwise the digest is
// made from the start, so the value never depends on this guess.
//
// The whole document's digest, when asked for: it shares the bytes before the first hex
// string with the first span's, so those are hashed once and the state is copied there.
class EarlyDigest
{
public:
    explicit EarlyDigest(bool whole_wanted) : ctx_(new_sha256()), whole_wanted_(whole_wanted)
    {
        working_ = ctx_ != nullptr;
    }

    // Hashes what `p` makes available, about `budget` bytes at most; true once all of it is.
    bool feed(const std::uint8_t* file, const Progress& p, std::size_t budget)
    {
        if (!working_) return true;
        if (!stopped_) {
            // Stops for good at the "<" of the first hex string found, where the first span
            // of a signed file ends, as nothing known so far tells whether it is the
            // signature's.
            const std::size_t target = p.first_span_end();
            if (target > fed_) {
                const std::size_t end = fed_ + std::min(budget, target - fed_);
                working_ = EVP_DigestUpdate(ctx_.get(), file + fed_, end - fed_) == 1;
                if (!working_) return true;
                budget -= end - fed_;
                fed_ = end;
            }
            if (fed_ < target) return false;
            if (!p.found_hex) return true;
            stopped_ = true;
            if (whole_wanted_) fork_whole();
        }
        if (whole_ && p.read > whole_fed_) {
            const std::size_t end = whole_fed_ + std::min(budget, p.read - whole_fed_);
            if (EVP_DigestUpdate(whole_.get(), file + whole_fed_, end - whole_fed_) != 1) {
                whole_.reset();
                return true;
            }
            whole_fed_ = end;
        }
        return !whole_ || whole_fed_ == p.read;
    }

    // How many bytes of what `p` makes available could be hashed now, without waiting for
    // the search to go further.
    std::size_t left(const Progress& p) const
    {
        if (!working_) return 0;
        if (!stopped_) {
            const std::size_t target = p.first_span_end();
            const bool forks = p.found_hex && whole_wanted_;
            return (target > fed_ ? target - fed_ : 0) +
                   (forks && p.read > target ? p.read - target : 0);
        }
        return whole_ && p.read > whole_fed_ ? p.read - whole_fed_ : 0;
    }

    // Whether the bytes hashed are the beginning of the first span of `range`.
    bool covers(const ByteRange& range) const
    {
        return working_ && fed_ != 0 && range.offset1 == 0 && range.length1 >= fed_;
    }

    EVP_MD_CTX* context() const { return ctx_.get(); }
    std::size_t fed() const { return fed_; }
    // Where the hashing goes on.
    std::size_t position() const { return stopped_ ? whole_fed_ : fed_; }

    // The digest of the whole document, once all of it has been read; nothing when it was
    // not asked for or the digest library failed.
    std::optional<DocumentDigest> whole(std::span<const std::uint8_t> file)
    {
        if (!working_ || !whole_wanted_) return std::nullopt;
        if (!stopped_) {
            stopped_ = true;
            fork_whole();
        }
        if (!whole_) return std::nullopt;
        DocumentDigest out;
        unsigned int length = 0;
        if (EVP_DigestUpdate(whole_.get(), file.data() + whole_fed_, file.size() - whole_fed_) !=
                1 ||
            EVP_DigestFinal_ex(whole_.get(), out.sha256.data(), &length) != 1 ||
            length != out.sha256.size()) {
            return std::nullopt;
        }
        out.size = file.size();
        return out;
    }

private:
    void fork_whole()
    {
        whole_.reset(EVP_MD_CTX_new());
        if (whole_ && EVP_MD_CTX_copy_ex(whole_.get(), ctx_.get()) != 1) whole_.reset();
        whole_fed_ = fed_;
    }

    DigestContext ctx_;
    std::size_t fed_ = 0;
    bool working_ = false;
    bool stopped_ = false;
    bool whole_wanted_;
    DigestContext whole_{nullptr, &EVP_MD_CTX_free};
    std::size_t whole_fed_ = 0;
};

// Waits for `ready` without sleeping, for at most `limit`; whether it came.
template <class Ready>
bool spin_until(Ready ready, std::chrono::microseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (unsigned i = 0;; ++i) {
        if (ready()) return true;
        if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) return false;
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
        _mm_pause();
#else
        std::this_thread::yield();
#endif
    }
}

// Hashes the document on a helper thread while the verifying thread reads and searches it,
// and goes on to the signature; hashing takes ten times as long as reading and searching
// together. Without a helper the pieces are hashed on the verifying thread as they come.
//
// A thread that sleeps until the other wakes it can take tens of microseconds to run again,
// longer than it takes to read a piece; so the waits that are known to be short (for the
// next piece, for the last stretch of hashing) are waited awake.
class PieceHasher
{
public:
    // `lead`: how far the reading may run ahead of the hashing before it waits.
    PieceHasher(EarlyDigest& early, std::size_t lead)
        : early_(early), ahead_(lead), resume_(lead / 2)
    {
    }
    PieceHasher(const PieceHasher&) = delete;
    PieceHasher& operator=(const PieceHasher&) = delete;
    // Stops the hashing, if it has not ended, and waits until the helper is done with it.
    ~PieceHasher() { wait_for_helper(true); }

    // Asks for a helper when `on_helper`; the pieces follow through publish().
    void start(bool on_helper)
    {
        if (on_helper) on_helper_ = run_on_helper_thread([this] { work(); });
    }

    // Everything `p` describes is in `file` and stays unchanged from now on.
    void publish(const std::uint8_t* file, const Progress& p)
    {
        if (!on_helper_) {
            early_.feed(file, p, SIZE_MAX);
            file_ = file;
            last_ = p;
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            file_ = file;
            last_ = p;
            version_.fetch_add(1, std::memory_order_release);
        }
        published_.notify_one();
        // Reading far ahead of the hashing would leave the bytes to be hashed out of cache.
        if (backlog_.load() > ahead_) {
            std::unique_lock lock(mutex_);
            reader_waiting_.store(true);
            caught_up_.wait(lock, [&] { return backlog_.load() <= resume_ || done_.load(); });
            reader_waiting_.store(false);
        }
    }

    // After the last piece: waits until all is hashed; gives the whole document's digest.
    std::optional<DocumentDigest> finish()
    {
        if (!on_helper_) return early_.whole({file_, last_.read});
        {
            std::unique_lock lock(mutex_);
            finished_.wait(lock, [&] { return done_.load() || nearly_done_; });
        }
        spin_until([&] { return done_.load(std::memory_order_acquire); }, LAST_STRETCH_SPIN);
        wait_for_helper(false);
        return whole_;
    }

private:
    // Bytes hashed between two looks at whether the verification still wants them.
    static constexpr std::size_t STEP = std::size_t{1} << 17;
    // How long the next piece is waited for awake: several pieces' reading.
    static constexpr std::chrono::microseconds NEXT_PIECE_SPIN{200};
    // How long the last STEP is waited for awake: a few times its hashing.
    static constexpr std::chrono::microseconds LAST_STRETCH_SPIN{500};

    void work()
    {
        std::uint64_t seen = 0;
        Progress p;
        const std::uint8_t* file = nullptr;
        for (;;) {
            report_backlog(0);
            spin_until(
                [&] {
                    return version_.load(std::memory_order_acquire) != seen ||
                           stop_requested_.load(std::memory_order_relaxed);
                },
                NEXT_PIECE_SPIN);
            {
                std::unique_lock lock(mutex_);
                published_.wait(lock, [&] { return version_.load() != seen || stop_; });
                if (stop_) break;
                seen = version_.load();
                p = last_;
                file = file_;
            }
            bool taken = false;
            while (!taken && !stop_requested_.load(std::memory_order_relaxed)) {
                // The next step is fetched into cache while this one is hashed: the bytes were
                // read on another core, and hashing waits on every load that misses.
                prefetch(file, early_.position() + STEP, p.read);
                taken = early_.feed(file, p, STEP);
                report_backlog(early_.left(p));
                // One more step at most: the verifying thread starts waiting awake.
                if (p.ended && !taken) {
                    const std::lock_guard lock(mutex_);
                    if (!nearly_done_ && early_.left(p) <= STEP) {
                        nearly_done_ = true;
                        finished_.notify_all();
                    }
                }
            }
            if (!taken) break;
            if (p.ended) {
                whole_ = early_.whole({file, p.read});
                break;
            }
        }
        // Under the lock: the owner takes it before it goes.
        const std::lock_guard lock(mutex_);
        done_.store(true, std::memory_order_release);
        finished_.notify_all();
        caught_up_.notify_all();
    }

    static void prefetch(const std::uint8_t* file, std::size_t from, std::size_t end)
    {
        const std::size_t to = std::min(end, from + STEP);
        for (std::size_t at = from; at < to; at += 64) {
#if defined(__GNUC__) || defined(__clang__)
            __builtin_prefetch(file + at);
#elif defined(_M_X64) || defined(_M_IX86)
            _mm_prefetch(reinterpret_cast<const char*>(file + at), _MM_HINT_T0);
#endif
        }
    }

    void report_backlog(std::size_t bytes)
    {
        backlog_.store(bytes);
        if (bytes <= resume_ && reader_waiting_.load()) {
            const std::lock_guard lock(mutex_);
            caught_up_.notify_one();
        }
    }

    void wait_for_helper(bool stop)
    {
        if (!on_helper_) return;
        std::unique_lock lock(mutex_);
        if (stop) {
            stop_ = true;
            stop_requested_.store(true, std::memory_order_relaxed);
            published_.notify_one();
        }
        finished_.wait(lock, [&] { return done_.load(); });
        on_helper_ = false;
    }

    EarlyDigest& early_;
    const std::size_t ahead_;
    const std::size_t resume_;
    bool on_helper_ = false;
    std::mutex mutex_;
    std::condition_variable published_;
    std::condition_variable finished_;
    std::condition_variable caught_up_;
    const std::uint8_t* file_ = nullptr;  // under mutex_ with a helper, as are:
    Progress last_;
    std::atomic<std::uint64_t> version_{0};
    bool stop_ = false;
    bool nearly_done_ = false;
    std::atomic<bool> stop_requested_{false};
    std::atomic<bool> done_{false};
    // What the helper could hash without waiting for more, and whether the reading waits
    // for it to become less (see publish).
    std::atomic<std::size_t> backlog_{0};
    std::atomic<bool> reader_waiting_{false};
    std::optional<DocumentDigest> whole_;
};

// Reads the document into one buffer of its size, searching each piece while it is fresh
// in cache and handing it on to be hashed. Returns false with the operating system's
// description of the failure; throws std::bad_alloc when there is no memory for the buffer.
bool read_and_scan(const std::filesystem::path& path, const VerifierOptions& options,
                   Document* document, std::optional<DocumentScanner>* scan, PieceHasher* hasher,
                   std::string* description)
{
    std::error_code ec;
    // Also refuses folders and devices, which have no size.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        *description = ec.message();
        return false;
    }
    // A small document is hashed as it is read: handing it over would cost more than it
    // saves. The helper is asked first, as it may take a while to wake.
    hasher->start(size > options.threaded_hashing_from);
    if (size > options.max_document_size || size > std::uintmax_t(PTRDIFF_MAX)) {
        throw std::bad_alloc();
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *description = os_description(errno, "nie można otworzyć pliku");
        return false;
    }
    // Not zero-filled: every byte used is read from the file first.
    document->bytes = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(size) + 1);
    std::uint8_t* const buffer = document->bytes.get();
    scan->emplace(std::span<const std::uint8_t>(buffer, std::size_t(size)), true);
    DocumentScanner& scanner = **scan;
    const std::size_t piece = std::max<std::size_t>(options.read_piece, 1);
    // The first piece is short, so that the hashing starts early.
    const std::size_t first_piece = std::min<std::size_t>(piece, std::size_t{1} << 16);
    std::size_t total = 0;
    for (bool ended = false; !ended;) {
        const std::size_t wanted =
            std::min<std::size_t>(total == 0 ? first_piece : piece, std::size_t(size) - total);
        if (wanted != 0) {
            errno = 0;
            in.read(reinterpret_cast<char*>(buffer + total), std::streamsize(wanted));
            if (in.bad()) {
                *description = os_description(errno, "błąd wejścia/wyjścia");
                return false;
            }
        }
        const std::size_t got = wanted == 0 ? 0 : std::size_t(in.gcount());
        total += got;
        // Short: the file got shorter since its size was taken.
        ended = got < wanted || total == size;
        // A match still open across many pieces (a very long hex string) is left for the
        // final call, so that no bytes are searched again and again.
        if (!ended && total - scanner.position() <= 2 * piece) scanner.advance(total, false);
        if (ended) scanner.advance(total, true);
        hasher->publish(buffer, {total, scanner.position(), scanner.found_hex_string(),
                                 scanner.earliest_hex_open(), ended});
    }
    document->size = total;
    return true;
}

bool read_small_file(const std::filesystem::path& path, std::vector<std::uint8_t>* out,
                     std::string* description)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        *description = ec.message();
        return false;
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *description = os_description(errno, "nie można otworzyć pliku");
        return false;
    }
    out->resize(std::size_t(size));
    in.read(reinterpret_cast<char*>(out->data()), std::streamsize(size));
    out->resize(std::size_t(in.gcount()));
    if (in.bad()) {
        *description = os_description(errno, "błąd wejścia/wyjścia");
        return false;
    }
    return true;
}

bool same_bytes(Bytes a, Bytes b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// A hex digit's value; 0xFF for every other byte.
constexpr auto HEX_VALUES = [] {
    std::array<std::uint8_t, 256> values{};
    for (unsigned b = 0; b < 256; ++b) {
        values[b] = b >= '0' && b <= '9'   ? std::uint8_t(b - '0')
                    : b >= 'a' && b <= 'f' ? std::uint8_t(b - 'a' + 10)
                    : b >= 'A' && b <= 'F' ? std::uint8_t(b - 'A' + 10)
                                           : std::uint8_t(0xFF);
    }
    return values;
}();

// The parts of a certificate that the verifier looks at.
struct Certificate
{
    Bytes subject_public_key_info;  // as received, header included
    der::Element not_before;
    der::Element not_after;
};

//   Certificate ::= SEQUENCE { tbsCertificate, signatureAlgorithm, signatureValue }
//   TBSCertificate ::= SEQUENCE { version [0] EXPLICIT OPTIONAL, serialNumber, signature,
//       issuer, validity, subject, subjectPublicKeyInfo, ... }
// What follows subjectPublicKeyInfo (unique IDs, extensions) and the certificate's own
// signature are never used and not read.
bool parse_certificate(Bytes encoding, Certificate* out)
{
    Reader in(encoding), certificate, tbs, validity;
    if (!in.read(der::SEQUENCE, &certificate) || !certificate.read(der::SEQUENCE, &tbs)) {
        return false;
    }
    if (tbs.peek(der::context_constructed(0)) && !tbs.skip(der::context_constructed(0))) {
        return false;
    }
    if (!tbs.skip(der::INTEGER) || !tbs.skip(der::SEQUENCE) || !tbs.skip(der::SEQUENCE)) {
        return false;
    }
    if (!tbs.read(der::SEQUENCE, &validity) || !tbs.skip(der::SEQUENCE)) return false;
    //   Validity ::= SEQUENCE { notBefore Time, notAfter Time }
    // The times' form is checked only when they are used.
    der::Tag tag = 0;
    Reader value;
    if (!validity.read_any(&tag, &value)) return false;
    out->not_before = {tag, value.rest(), {}};
    if (!validity.read_any(&tag, &value)) return false;
    out->not_after = {tag, value.rest(), {}};
    Reader spki;
    return tbs.read(der::SEQUENCE, &spki, &out->subject_public_key_info);
}

enum class Lookup { Found, Absent, Malformed, NoValue };

// The first value of the first attribute of type `oid` in stored order.
//   Attribute ::= SEQUENCE { attrType OBJECT IDENTIFIER, attrValues SET OF AttributeValue }
Lookup find_attribute(Reader attributes, Bytes oid, der::Tag* tag, Reader* value)
{
    while (!attributes.empty()) {
        Reader attribute, values;
        Bytes type;
        if (!attributes.read(der::SEQUENCE, &attribute) ||
            !attribute.read_value(der::OBJECT_IDENTIFIER, &type) ||
            !attribute.read(der::SET, &values)) {
            return Lookup::Malformed;
        }
        if (!der::oid_equals(type, oid)) continue;
        if (values.empty()) return Lookup::NoValue;
        return values.read_any(tag, value) ? Lookup::Found : Lookup::Malformed;
    }
    return Lookup::Absent;
}

// The signed attributes as they were signed: their content octets as received, in received
// order, under SET OF (0x31) with a definite length in place of the implicit [0].
std::vector<std::uint8_t> signed_bytes(Bytes attributes)
{
    std::vector<std::uint8_t> out;
    out.reserve(attributes.size() + 10);
    der::append_element(&out, der::SET, attributes);
    return out;
}

std::optional<int> to_bits(Bytes integer)
{
    const std::uint64_t bits = der::bit_length(integer);
    if (bits > std::uint64_t(INT_MAX)) return std::nullopt;
    return int(bits);
}

// RSA: the modulus' bit length; a subjectPublicKey that is a single INTEGER (DSA,
// Diffie-Hellman): that integer's; anything else: empty.
std::optional<int> key_size_bits(Bytes subject_public_key_info)
{
    //   SubjectPublicKeyInfo ::= SEQUENCE { algorithm AlgorithmIdentifier,
    //                                       subjectPublicKey BIT STRING }
    Reader in(subject_public_key_info), spki, algorithm;
    Bytes oid, key_bits;
    if (!in.read(der::SEQUENCE, &spki) || !spki.read(der::SEQUENCE, &algorithm) ||
        !algorithm.read_value(der::OBJECT_IDENTIFIER, &oid) ||
        !spki.read_value(der::BIT_STRING, &key_bits)) {
        return std::nullopt;
    }
    if (key_bits.empty() || key_bits[0] != 0) return std::nullopt;  // unused bits
    Reader key(key_bits.subspan(1));
    Bytes value;
    if (der::oid_equals(oid, OID_RSA_ENCRYPTION) || der::oid_equals(oid, OID_RSASSA_PSS)) {
        //   RSAPublicKey ::= SEQUENCE { modulus INTEGER, publicExponent INTEGER }
        Reader rsa;
        if (!key.read(der::SEQUENCE, &rsa) || !rsa.read_value(der::INTEGER, &value)) {
            return std::nullopt;
        }
        return to_bits(value);
    }
    for (const Bytes raw : {Bytes(OID_EC_PUBLIC_KEY), Bytes(OID_X25519), Bytes(OID_X448),
                            Bytes(OID_ED25519), Bytes(OID_ED448)}) {
        if (der::oid_equals(oid, raw)) return std::nullopt;
    }
    if (!key.read_value(der::INTEGER, &value) || !key.empty()) return std::nullopt;
    return to_bits(value);
}

// RSASSA-PKCS1-v1_5 with SHA-256. Every failure, a key of another kind included, is false.
bool verify_pkcs1_sha256(EVP_PKEY* key, Bytes message, Bytes signature)
{
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) return false;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                      &EVP_MD_CTX_free);
    EVP_PKEY_CTX* key_ctx = nullptr;
    const bool valid = ctx &&
                       EVP_DigestVerifyInit(ctx.get(), &key_ctx, EVP_sha256(), nullptr, key) == 1 &&
                       EVP_PKEY_CTX_set_rsa_padding(key_ctx, RSA_PKCS1_PADDING) > 0 &&
                       EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                                        message.data(), message.size()) == 1;
    ERR_clear_error();
    return valid;
}

// Steps 8 to 21: the CMS SignedData in `cms` against the trusted certificate. Sets the
// findings in order and returns the error text of the step that stops, or "" when all ran.
// Step 15 only gives the signed digest to `*message_digest`, when that step is reached.
std::string check_signed_data(Bytes cms, const std::filesystem::path& trusted_certificate,
                              std::chrono::sys_seconds now, VerificationResult& result,
                              std::optional<Bytes>* message_digest)
{
    // 8. ContentInfo ::= SEQUENCE { contentType ContentType,
    //                               content [0] EXPLICIT ANY DEFINED BY contentType }
    // Bytes after it are ignored: they are the zeros that fill the space reserved for the
    // signature in the file.
    Reader input(cms), content_info, explicit_content, signed_data;
    Bytes content_type;
    if (!input.read(der::SEQUENCE, &content_info)) return der_error("ContentInfo");
    if (!content_info.read_value(der::OBJECT_IDENTIFIER, &content_type)) {
        return der_error("ContentInfo.contentType");
    }
    if (!der::oid_equals(content_type, OID_SIGNED_DATA)) {
        return cms_error("CMS", "zawartość nie jest typu signedData");
    }
    if (!content_info.read(der::context_constructed(0), &explicit_content) ||
        !explicit_content.read(der::SEQUENCE, &signed_data)) {
        return der_error("SignedData");
    }
    //   SignedData ::= SEQUENCE { version, digestAlgorithms SET, encapContentInfo SEQUENCE,
    //       certificates [0] IMPLICIT OPTIONAL, crls [1] IMPLICIT OPTIONAL, signerInfos SET }
    if (!signed_data.skip(der::INTEGER)) return der_error("SignedData.version");
    if (!signed_data.skip(der::SET)) return der_error("SignedData.digestAlgorithms");
    if (!signed_data.skip(der::SEQUENCE)) return der_error("SignedData.encapContentInfo");
    std::optional<Reader> certificates;
    if (!signed_data.read_optional(der::context_constructed(0), &certificates)) {
        return der_error("SignedData.certificates");
    }
    if (signed_data.peek(der::context_constructed(1)) &&
        !signed_data.skip(der::context_constructed(1))) {
        return der_error("SignedData.crls");
    }
    Reader signer_infos, signer_info;
    if (!signed_data.read(der::SET, &signer_infos)) return der_error("SignedData.signerInfos");

    // 9. The first SignerInfo; any others are not looked at.
    if (signer_infos.empty()) return NO_SIGNER_INFO;
    if (!signer_infos.read(der::SEQUENCE, &signer_info)) return der_error("SignerInfo");

    // 10. The first certificate is the signer's; it is not matched against the sid.
    if (!certificates || certificates->empty()) return NO_CERTIFICATE;
    der::Tag choice = 0;
    Bytes signer_encoding;
    if (!certificates->read_any(&choice, nullptr, &signer_encoding)) {
        return der_error("SignedData.certificates");
    }
    // CertificateChoices other than a plain Certificate carry a context tag.
    Certificate signer;
    if (choice != der::SEQUENCE) {
        return cms_error("X509", "pierwszy wpis listy certyfikatów nie jest certyfikatem X.509");
    }
    if (!parse_certificate(signer_encoding, &signer)) {
        return cms_error("X509", "nie można odczytać certyfikatu podpisującego");
    }

    // 11. The trusted certificate, read anew every time.
    std::vector<std::uint8_t> trusted_file;
    std::string failure;
    if (!read_small_file(trusted_certificate, &trusted_file, &failure)) {
        return cms_error("Plik", "nie udało się odczytać certyfikatu zaufanego: " + failure);
    }
    const auto trusted_der = pem::first_block(trusted_file, &failure);
    if (!trusted_der) return cms_error("PEM", "certyfikat zaufany: " + failure);
    Certificate trusted;
    if (!parse_certificate(*trusted_der, &trusted)) {
        return cms_error("X509", "nie można odczytać certyfikatu zaufanego");
    }

    // 12. Only the keys are compared, byte for byte as received.
    result.certificate_matches_producer =
        same_bytes(signer.subject_public_key_info, trusted.subject_public_key_info);

    // 13. notBefore <= now <= notAfter, both ends included.
    const auto not_before = der::parse_time(signer.not_before.tag, signer.not_before.contents);
    const auto not_after = der::parse_time(signer.not_after.tag, signer.not_after.contents);
    if (!not_before || !not_after) {
        return cms_error("Czas", "nie można odczytać okresu ważności certyfikatu podpisującego");
    }
    result.certificate_currently_valid = *not_before <= now && now <= *not_after;

    // 14. SignerInfo ::= SEQUENCE { version, sid, digestAlgorithm,
    //         signedAttrs [0] IMPLICIT OPTIONAL, signatureAlgorithm, signature OCTET STRING,
    //         unsignedAttrs [1] IMPLICIT OPTIONAL }
    // The declared digest algorithm plays no part: SHA-256 is used whatever it says.
    if (!signer_info.skip(der::INTEGER)) return der_error("SignerInfo.version");
    if (!signer_info.skip_any()) return der_error("SignerInfo.sid");
    if (!signer_info.skip(der::SEQUENCE)) return der_error("SignerInfo.digestAlgorithm");
    std::optional<Reader> signed_attrs;
    if (!signer_info.read_optional(der::context_constructed(0), &signed_attrs)) {
        return der_error("SignerInfo.signedAttrs");
    }
    if (!signed_attrs) return NO_MESSAGE_DIGEST;
    der::Tag tag = 0;
    Reader value;
    switch (find_attribute(*signed_attrs, OID_MESSAGE_DIGEST, &tag, &value)) {
        case Lookup::Absent:
            return NO_MESSAGE_DIGEST;
        case Lookup::Malformed:
            return der_error("Attribute");
        case Lookup::NoValue:
            return cms_error("CMS", "atrybut messageDigest nie ma wartości");
        case Lookup::Found:
            break;
    }
    if (tag != der::OCTET_STRING) return der_error("messageDigest");

    // 15. Compared by the caller once the document's digest is ready.
    *message_digest = value.rest();

    // 16. The signed bytes, the signer's key and the signature value.
    const std::vector<std::uint8_t> message = signed_bytes(signed_attrs->rest());
    Reader signature_algorithm;
    Bytes signature;
    if (!signer_info.read(der::SEQUENCE, &signature_algorithm)) {
        return der_error("SignerInfo.signatureAlgorithm");
    }
    if (!signer_info.read_value(der::OCTET_STRING, &signature)) {
        return der_error("SignerInfo.signature");
    }
    const PublicKey key = load_public_key(signer.subject_public_key_info);
    if (!key) return cms_error("OpenSSL", "nie można wczytać klucza publicznego podpisującego");

    // 17. PKCS#1 v1.5 with SHA-256, whatever algorithm the SignerInfo declares.
    result.signature_cryptographically_valid = verify_pkcs1_sha256(key.get(), message, signature);

    // 18.
    result.hash_algorithm = "SHA-256";

    // 19. The name only; it does not change how the signature was checked.
    Bytes algorithm;
    if (!signature_algorithm.read_value(der::OBJECT_IDENTIFIER, &algorithm)) {
        return der_error("SignerInfo.signatureAlgorithm");
    }
    result.sig_mechanism = der::oid_equals(algorithm, OID_RSASSA_PSS) ? "RSA-PSS" : "RSA";

    // 20. Never an error.
    result.key_size_bits = key_size_bits(signer.subject_public_key_info);

    // 21. Optional; when present it must be readable.
    switch (find_attribute(*signed_attrs, OID_SIGNING_TIME, &tag, &value)) {
        case Lookup::Absent:
            return "";
        case Lookup::Malformed:
            return der_error("Attribute");
        case Lookup::NoValue:
            return cms_error("CMS", "atrybut signingTime nie ma wartości");
        case Lookup::Found:
            break;
    }
    const auto signing_time = der::parse_time(tag, value.rest());
    if (!signing_time) return cms_error("Czas", "nie można odczytać czasu podpisania");
    result.signing_time = *signing_time;
    return "";
}

// The verification sequence; `stage` tells the caller which step an exception interrupted.
// The steps that need the document's digest come last, so that the signature is read and
// checked while the digest is still being made.
void run(const std::filesystem::path& document_path,
         const std::filesystem::path& trusted_certificate, std::chrono::sys_seconds now,
         const VerifierOptions& options, VerificationResult& result, Stage& stage,
         std::optional<DocumentDigest>* document_digest)
{
    // 2. The whole document, held once.
    Document document;
    std::optional<DocumentScanner> scan;
    EarlyDigest early(document_digest != nullptr);
    // Last: it stops the hashing before the rest goes away.
    PieceHasher hasher(early, options.reading_lead);
    std::string failure;
    if (!read_and_scan(document_path, options, &document, &scan, &hasher, &failure)) {
        result.error = read_error(failure);
        return;
    }
    const std::span<const std::uint8_t> file = document.view();

    // 3. A plain byte search over the whole file, made in the same pass as the next one.
    result.is_encrypted = scan->encrypted();

    // 4.
    const std::optional<HexCandidate> hex = scan->chosen();
    if (!scan->byte_range() || !hex) {
        result.error = NOT_FOUND;
        if (document_digest) *document_digest = hasher.finish();
        return;
    }
    const ByteRange range = *scan->byte_range();

    // 5.
    result.signature_present = true;
    // What a failed digest leaves standing.
    const VerificationResult before_digest = result;

    // 6, the part that needs no digest: whether the spans leave out nothing but the hex
    // string and cover the file to its end.
    result.signature_covers_file = signature_covers_file(file, range, hex->open, hex->close + 1);

    // 7. Straight from the file, whitespace skipped (the search let nothing else through).
    stage = Stage::Decode;
    std::vector<std::uint8_t> cms((hex->close - hex->open) / 2);
    std::size_t digits = 0;
    for (std::size_t i = hex->open + 1; i < hex->close; ++i) {
        const std::uint8_t nibble = HEX_VALUES[file[i]];
        if (nibble > 0x0F) continue;
        if (digits % 2 == 0) {
            cms[digits / 2] = std::uint8_t(nibble << 4);
        } else {
            cms[digits / 2] |= nibble;
        }
        ++digits;
    }
    std::string error;
    std::optional<Bytes> message_digest;
    if (digits % 2 != 0) {
        error =
            hex_error("nieparzysta liczba cyfr szesnastkowych (" + std::to_string(digits) + ")");
    } else {
        cms.resize(digits / 2);
        // 8 to 21, but for the comparison of step 15.
        stage = Stage::Cms;
        error = check_signed_data(cms, trusted_certificate, now, result, &message_digest);
    }

    // 6. SHA-256 whatever the signature declares.
    stage = Stage::Digest;
    const std::optional<DocumentDigest> whole = hasher.finish();
    if (document_digest) *document_digest = whole;
    const auto digest =
        early.covers(range)
            ? finish_byte_range_digest(early.context(), file, range, early.fed(), &failure)
            : compute_byte_range_digest(file, range, DigestAlgorithm::Sha256, &failure);
    if (!digest) {
        // The verification stops here, and nothing after this step counts.
        result = before_digest;
        result.error = digest_error(failure);
        return;
    }

    // 15.
    if (message_digest) result.content_intact = same_bytes(*message_digest, *digest);
    result.error = error;
}

}  // namespace

VerificationResult verify_signature_without_password(
    const std::filesystem::path& document, const std::filesystem::path& trusted_certificate,
    std::chrono::sys_seconds now, const VerifierOptions& options,
    std::optional<DocumentDigest>* document_digest)
{
    if (document_digest) document_digest->reset();
    VerificationResult result;
    Stage stage = Stage::Read;
    const auto fail = [&](const char* kind, const std::string& description) {
        switch (stage) {
            case Stage::Read:
                result.error = read_error(description);
                break;
            case Stage::Digest:
                result.error = digest_error(description);
                break;
            case Stage::Decode:
            case Stage::Cms:
                result.error = cms_error(kind, description);
                break;
        }
    };
    // The one place where exceptions stop: a document too large for memory, or any other
    // exception from the library, becomes an error record with what was found so far.
    try {
        run(document, trusted_certificate, now, options, result, stage, document_digest);
    } catch (const std::bad_alloc&) {
        fail("Pamięć", OUT_OF_MEMORY);
    } catch (const std::length_error&) {
        fail("Pamięć", OUT_OF_MEMORY);
    } catch (const std::exception& e) {
        fail("Wyjątek", e.what());
    } catch (...) {
        fail("Wyjątek", "nieoczekiwany wyjątek");
    }
    return result;
}

}  // namespace verification

VerificationResult verify_signature_without_password(
    const std::filesystem::path& document, const std::filesystem::path& trusted_certificate,
    std::chrono::sys_seconds now)
{
    return verification::verify_signature_without_password(document, trusted_certificate, now,
                                                           verification::VerifierOptions{});
}

VerificationResult verify_signature_without_password(
    const std::filesystem::path& document, const std::filesystem::path& trusted_certificate)
{
    return verify_signature_without_password(
        document, trusted_certificate,
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
}

VerificationResult verify_signature_without_password(
    const std::filesystem::path& document, const std::filesystem::path& trusted_certificate,
    std::optional<DocumentDigest>* document_digest)
{
    return verification::verify_signature_without_password(
        document, trusted_certificate,
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()),
        verification::VerifierOptions{}, document_digest);
}
