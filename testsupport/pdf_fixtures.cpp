// Signed PDF files written as signing software writes them: the whole document in one
// revision with a reserved /ByteRange and /Contents, then the spans hashed and the CMS
// written into the reserved hex string. Optionally encrypted first with the standard
// security handler, AES-256 (/V 5 /R 6), the signature value left in clear.

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fixture_builder.h"
#include "openssl_support.h"

namespace fixtures {

namespace {

using support::fail;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

Bytes random_bytes(std::size_t n)
{
    Bytes out(n);
    // Skips the call for n = 0.
    if (n != 0 && RAND_bytes(out.data(), static_cast<int>(n)) != 1) fail("random bytes");
    return out;
}

// Encrypts in one pass. The output is sized at data + 32, which leaves room for one block of
// padding. With padding off, the input must be a whole number of blocks, or EncryptFinal fails and
// fail() throws. An empty `iv` is passed as null for ECB.
Bytes cipher(const EVP_CIPHER* type, const Bytes& key, const Bytes& iv, const Bytes& data,
             bool padding)
{
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), type, nullptr, key.data(),
                           iv.empty() ? nullptr : iv.data()) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0) != 1) {
        fail("cipher init");
    }
    Bytes out(data.size() + 32);
    int written = 0;
    int final_written = 0;
    if (EVP_EncryptUpdate(ctx.get(), out.data(), &written, data.data(),
                          static_cast<int>(data.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &final_written) != 1) {
        fail("cipher");
    }
    out.resize(static_cast<std::size_t>(written + final_written));
    return out;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    return der::concat(parts);
}

Bytes bytes_of(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// The password hash of revision 6 (ISO 32000-2, algorithm 2.B). The setup value counts as
// round 0; the loop ends after round 64 once the last byte of E is at most round - 32.
Bytes hash_r6(std::string_view password, const Bytes& salt, const Bytes& user_data)
{
    // Only the first 127 bytes of the password are used, as revision 6 requires.
    const Bytes pw = bytes_of(password.substr(0, 127));
    // `user_data` is empty for the user password's hashes and the 48-byte U value for the owner's.
    Bytes k = support::digest(EVP_sha256(), join({pw, salt, user_data}));
    for (int round = 1;; ++round) {
        const Bytes block = join({pw, k, user_data});
        Bytes k1;
        k1.reserve(block.size() * 64);
        // K1 is 64 copies of pw || K || user_data. Any length times 64 is a multiple of 16, so the
        // unpadded AES-CBC below always gets whole blocks.
        for (int i = 0; i < 64; ++i) k1.insert(k1.end(), block.begin(), block.end());
        // The first 16 bytes of K are the AES-128 key and the next 16 are the IV.
        const Bytes e = cipher(EVP_aes_128_cbc(), Bytes(k.begin(), k.begin() + 16),
                               Bytes(k.begin() + 16, k.begin() + 32), k1, false);
        unsigned sum = 0;
        // The sum of the first 16 bytes taken mod 3 equals that 128-bit big-endian number mod 3,
        // because 256 leaves remainder 1 when divided by 3.
        for (int i = 0; i < 16; ++i) sum += e[static_cast<std::size_t>(i)];
        switch (sum % 3) {
            case 0:
                k = support::digest(EVP_sha256(), e);
                break;
            case 1:
                k = support::digest(EVP_sha384(), e);
                break;
            default:
                k = support::digest(EVP_sha512(), e);
                break;
        }
        // Example: round 64 stops when the last byte of E is at most 32, and round 70 stops when
        // it is at most 38.
        if (round >= 64 && e.back() <= round - 32) break;
    }
    // K is 48 or 64 bytes after SHA-384 or SHA-512; the hash is its first 32 bytes.
    k.resize(32);
    return k;
}

struct Encryption
{
    Bytes file_key;  // empty: the document is not encrypted
    std::string dictionary;
};

constexpr int PERMISSIONS = -1852;  // printing only

Encryption standard_security_aes256(const std::string& user, const std::string& owner)
{
    Encryption enc;
    // Each call draws a new file key and salts, so two encrypted documents never share bytes.
    enc.file_key = random_bytes(32);
    const Bytes zero_iv(16, 0);

    const Bytes user_validation_salt = random_bytes(8);
    const Bytes user_key_salt = random_bytes(8);
    // U is the 32-byte hash, then the validation salt, then the key salt: 48 bytes. It must exist
    // before O and OE, because the owner hashes take U as their user data.
    const Bytes u =
        join({hash_r6(user, user_validation_salt, {}), user_validation_salt, user_key_salt});
    // UE is the file key encrypted under the hash with the key salt, with a zero IV and no
    // padding; 32 bytes in, 32 bytes out.
    const Bytes ue =
        cipher(EVP_aes_256_cbc(), hash_r6(user, user_key_salt, {}), zero_iv, enc.file_key, false);

    const Bytes owner_validation_salt = random_bytes(8);
    const Bytes owner_key_salt = random_bytes(8);
    const Bytes o =
        join({hash_r6(owner, owner_validation_salt, u), owner_validation_salt, owner_key_salt});
    const Bytes oe =
        cipher(EVP_aes_256_cbc(), hash_r6(owner, owner_key_salt, u), zero_iv, enc.file_key, false);

    // Perms block: bytes 0 to 3 hold P low byte first, bytes 4 to 7 stay 0xFF, then 'T' because
    // /EncryptMetadata is true, then "adb" and four random bytes. The 16 bytes are encrypted with
    // AES-256-ECB under the file key.
    Bytes perms(16, 0xFF);
    const auto p = static_cast<std::uint32_t>(PERMISSIONS);
    for (int i = 0; i < 4; ++i) perms[static_cast<std::size_t>(i)] = (p >> (8 * i)) & 0xFF;
    perms[8] = 'T';
    perms[9] = 'a';
    perms[10] = 'd';
    perms[11] = 'b';
    const Bytes tail = random_bytes(4);
    std::copy(tail.begin(), tail.end(), perms.begin() + 12);
    perms = cipher(EVP_aes_256_ecb(), enc.file_key, {}, perms, false);

    enc.dictionary =
        "<< /Filter /Standard /V 5 /R 6 /Length 256 /P " + std::to_string(PERMISSIONS) +
        " /EncryptMetadata true\n"
        "   /CF << /StdCF << /Type /CryptFilter /CFM /AESV3 /AuthEvent /DocOpen /Length 32 >> >>\n"
        "   /StmF /StdCF /StrF /StdCF\n"
        "   /O <" +
        to_hex(o) + ">\n   /U <" + to_hex(u) + ">\n   /OE <" + to_hex(oe) + ">\n   /UE <" +
        to_hex(ue) + ">\n   /Perms <" + to_hex(perms) + "> >>";
    return enc;
}

// AES-256-CBC as the standard security handler applies it to strings and streams:
// a random IV, then the data with PKCS#5 padding.
Bytes encrypt_object_data(const Bytes& file_key, const Bytes& data)
{
    // The 16-byte random IV is stored in front of the ciphertext. With padding on, even empty data
    // gives one block, 32 bytes in all.
    const Bytes iv = random_bytes(16);
    return join({iv, cipher(EVP_aes_256_cbc(), file_key, iv, data, true)});
}

std::string escape_literal(std::string_view text)
{
    std::string out;
    for (char c : text) {
        // Only parentheses and backslashes are escaped; every other byte goes through as is.
        if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// Writes objects and remembers their offsets for the cross-reference table.
class Writer
{
public:
    explicit Writer(Bytes file_key) : key_(std::move(file_key)) {}

    // The whole file written so far. Recorded offsets are positions in this string, so the header
    // must be placed in it before any object is written.
    std::string out;

    // A text string: a literal in clear, or the encrypted bytes as a hex string.
    std::string text(std::string_view value) const
    {
        // Each encrypted string gets a fresh IV, so the same text gives different bytes on every
        // call.
        if (key_.empty()) return "(" + escape_literal(value) + ")";
        return "<" + to_hex(encrypt_object_data(key_, bytes_of(value))) + ">";
    }

    void object(int number, std::string_view body)
    {
        record(number);
        out += std::to_string(number) + " 0 obj\n";
        out += body;
        out += "\nendobj\n";
    }

    // `dictionary_entries` without the outer brackets and without /Length.
    void stream(int number, std::string_view dictionary_entries, std::string_view data)
    {
        const Bytes plain = bytes_of(data);
        // /Length counts the stored bytes, which includes the IV and padding when the document is
        // encrypted.
        const Bytes stored = key_.empty() ? plain : encrypt_object_data(key_, plain);
        record(number);
        out += std::to_string(number) + " 0 obj\n<< ";
        out += dictionary_entries;
        out += " /Length " + std::to_string(stored.size()) + " >>\nstream\n";
        out.append(stored.begin(), stored.end());
        out += "\nendstream\nendobj\n";
    }

    // A classic cross-reference section for the objects written, then the trailer.
    void finish(const std::string& trailer_entries, int size, std::optional<std::size_t> prev)
    {
        const std::size_t xref = out.size();
        out += "xref\n";
        // First revision: one subsection from 0 to size - 1. offsets_.at() throws if a number
        // below `size` was never written, so every such object must have been written first.
        if (!prev) {
            out += "0 " + std::to_string(size) + "\n0000000000 65535 f\r\n";
            for (int n = 1; n < size; ++n) out += entry(offsets_.at(static_cast<std::size_t>(n)));
        } else {
            // Incremental update: one single-entry subsection for each object this Writer wrote.
            // An offset of 0 marks an unwritten number, since offset 0 always falls in the header.
            for (std::size_t n = 0; n < offsets_.size(); ++n) {
                if (offsets_[n] == 0) continue;
                out += std::to_string(n) + " 1\n" + entry(offsets_[n]);
            }
        }
        out += "trailer\n<< /Size " + std::to_string(size) + " " + trailer_entries;
        if (prev) out += " /Prev " + std::to_string(*prev);
        out += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        startxref_ = xref;
    }

    std::size_t startxref() const { return startxref_; }

private:
    static std::string entry(std::size_t offset)
    {
        char line[40];
        // Each entry is exactly 20 bytes: a 10-digit offset, a space, a 5-digit generation, a
        // space, 'n' and CR LF.
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offset);
        return line;
    }

    void record(int number)
    {
        const auto n = static_cast<std::size_t>(number);
        // Writing a number again overwrites its offset, so the last write wins. make_pdf's retry
        // loop depends on this after it cuts `out` back.
        if (offsets_.size() <= n) offsets_.resize(n + 1, 0);
        offsets_[n] = out.size();
    }

    Bytes key_;
    std::vector<std::size_t> offsets_;
    std::size_t startxref_ = 0;
};

std::string content_stream(const std::vector<std::string>& lines)
{
    // The first line is set in 18-point type with 24-point leading, and every later line in
    // 12-point with 18-point leading; T* moves down by the current leading.
    std::string s = "BT\n/F1 18 Tf\n72 770 Td\n24 TL\n";
    bool first = true;
    for (const std::string& line : lines) {
        s += '(';
        s += escape_literal(line);
        s += ") Tj\n";
        if (first) {
            s += "/F1 12 Tf\n18 TL\n";
            first = false;
        }
        s += "T*\n";
    }
    s += "ET";
    return s;
}

std::string pdf_date(std::chrono::sys_seconds at)
{
    using namespace std::chrono;
    const auto day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss<seconds> clock{at - day};
    char buffer[64];
    // Example: 2025-01-31 13:25:01 becomes "D:20250131132501Z".
    std::snprintf(buffer, sizeof buffer, "D:%04d%02u%02u%02ld%02ld%02ldZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<long>(clock.hours().count()),
                  static_cast<long>(clock.minutes().count()),
                  static_cast<long>(clock.seconds().count()));
    return buffer;
}

std::string layout_hex(const std::string& digits, HexLayout layout)
{
    if (layout == HexLayout::Compact) return digits;
    std::string out;
    // PDF readers ignore whitespace inside hex strings. The layout adds bytes, so capacity*2
    // digits take more than capacity*2 characters in the file. Example CrLfTabs: 16 digits, a tab,
    // 16, a tab, 16, a tab, 16, then CR LF before digit 64.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && i % 64 == 0) {
            out += layout == HexLayout::LineBreaks ? "\n" : "\r\n";
        } else if (i != 0 && i % 16 == 0 && layout == HexLayout::CrLfTabs) {
            out += "\t";
        }
        out.push_back(digits[i]);
    }
    return out;
}

// Always 36 characters. The real numbers are padded with spaces to the same length, so no offset
// after them moves.
constexpr std::string_view BYTE_RANGE_PLACEHOLDER =
    "[0 0000000000 0000000000 0000000000]";  // filled in and padded with spaces

}  // namespace

SignedPdf make_pdf(const PdfOptions& options)
{
    const Encryption enc = options.user_password ? standard_security_aes256(*options.user_password,
                                                                            options.owner_password)
                                                 : Encryption{};
    const std::chrono::sys_seconds moment =
        options.cms.signing_time.value_or(default_signing_time());

    // Object numbers.
    const int catalog = 1, pages = 2, page = 3, content = 4, font = 5, info = 6;
    // Objects 1 to 6 are fixed. The optional ones take the next numbers in this order: encrypt,
    // before, field, signature, after. `size` ends as the /Size of the cross-reference table.
    int next = 7;
    const int encrypt = enc.file_key.empty() ? 0 : next++;
    std::vector<int> before;
    for (std::size_t i = 0; i < options.objects_before_signature.size(); ++i)
        before.push_back(next++);
    const int field = options.sign ? next++ : 0;
    const int signature = options.sign ? next++ : 0;
    std::vector<int> after;
    for (std::size_t i = 0; i < options.objects_after_signature.size(); ++i)
        after.push_back(next++);
    const int size = next;
    const auto ref = [](int n) { return std::to_string(n) + " 0 R"; };

    Writer w(enc.file_key);
    // The comment line of high bytes marks the file as binary.
    w.out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";

    std::string catalog_dict = "<< /Type /Catalog /Pages " + ref(pages);
    if (options.sign) {
        catalog_dict += "\n   /AcroForm << /Fields [" + ref(field) + "] /SigFlags 3 >>";
    }
    if (!enc.file_key.empty()) {
        // AES-256 with revision 6 is declared through the Adobe extension level 8.
        catalog_dict += "\n   /Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 8 >> >>";
    }
    catalog_dict += " >>";
    w.object(catalog, catalog_dict);
    w.object(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    std::string page_dict = "<< /Type /Page /Parent " + ref(pages) +
                            " /MediaBox [0 0 595 842]\n   /Resources << /Font << /F1 " + ref(font) +
                            " >> >>\n   /Contents " + ref(content);
    if (options.sign) page_dict += "\n   /Annots [" + ref(field) + "]";
    page_dict += " >>";
    w.object(page, page_dict);
    w.stream(content, "", content_stream(options.lines));
    w.object(font,
             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    w.object(info, "<< /Title " + w.text(options.title) + " /Author " +
                       w.text("Vermiko Sp. z o.o.") + " /Producer " +
                       w.text("Vermiko Dokumenty 4.2") + " /CreationDate " +
                       w.text(pdf_date(moment)) + " >>");
    if (encrypt != 0) w.object(encrypt, enc.dictionary);
    for (std::size_t i = 0; i < before.size(); ++i)
        w.object(before[i], options.objects_before_signature[i]);

    // Reserve the signature value: its size is known only once it is made, so without padding
    // the CMS is made over a first guess and the file rebuilt until the size fits.
    std::size_t capacity = options.contents_capacity;
    // A given value sets a capacity of at least its size, and without padding exactly its size.
    if (options.signature_value) {
        capacity = std::max(capacity, options.signature_value->size());
        if (!options.zero_padding) capacity = options.signature_value->size();
    }
    // Everything up to here stays the same across attempts, so each retry cuts `out` back to
    // `head` and writes the rest again.
    const std::size_t head = w.out.size();
    SignedPdf result;
    for (int attempt = 0;; ++attempt) {
        if (attempt == 8) fail("signature value does not settle in size");
        w.out.resize(head);
        std::size_t byte_range_at = 0;
        std::size_t hex_at = 0;
        if (options.sign) {
            w.object(field, "<< /Type /Annot /Subtype /Widget /FT /Sig /T " + w.text("Podpis1") +
                                " /V " + ref(signature) + "\n   /F 132 /Rect [0 0 0 0] /P " +
                                ref(page) + " >>");
            std::string sig =
                "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached\n"
                "   /Name " +
                w.text("Vermiko Sp. z o.o.") + " /Reason " +
                w.text("Dokument wystawiony przez producenta") + "\n   /M " +
                w.text(pdf_date(moment)) + "\n   /ByteRange ";
            // object() writes the number and " 0 obj\n" (seven characters), so sig_at is where
            // this body starts. byte_range_at then points at the 11-character "/ByteRange " that
            // `sig` ends with at this moment.
            const std::size_t sig_at = w.out.size() + std::to_string(signature).size() + 7;
            byte_range_at = sig_at + sig.size() - 11;
            sig += std::string(BYTE_RANGE_PLACEHOLDER) + "\n   /Contents ";
            // The offset of the "<" that opens /Contents.
            hex_at = sig_at + sig.size();
            sig += "<" + layout_hex(std::string(capacity * 2, '0'), options.hex_layout) + "> >>";
            w.object(signature, sig);
        }
        for (std::size_t i = 0; i < after.size(); ++i)
            w.object(after[i], options.objects_after_signature[i]);
        std::string trailer = "/Root " + ref(catalog) + " /Info " + ref(info);
        if (encrypt != 0) trailer += " /Encrypt " + ref(encrypt);
        // A new /ID is drawn on every attempt.
        const std::string id = to_hex(random_bytes(16), true);
        trailer += " /ID [<" + id + "><" + id + ">]";
        w.finish(trailer, size, std::nullopt);

        result = SignedPdf{};
        // Keeps /Size as the next free object number and keeps the trailer entries without /Size
        // or /Prev, which append_incremental_update adds itself.
        result.continuation = {enc.file_key, size, w.startxref(), trailer, content};
        if (!options.sign) {
            result.bytes = Bytes(w.out.begin(), w.out.end());
            return result;
        }

        // The first '>' after the '<' closes the hex string, because the digits and layout
        // whitespace contain none.
        const std::size_t hex_end = w.out.find('>', hex_at) + 1;
        const std::size_t length = w.out.size();
        // Covers all of the file except the hex string and its brackets. Example: hex_at 1000 with
        // a compact capacity of 8192 gives hex_end 17386 (16384 digits + 2); in an 18000-byte file
        // the range is [0 1000 17386 614].
        result.byte_range = {0, hex_at, hex_end, length - hex_end};
        if (options.byte_range_override) {
            result.byte_range = options.byte_range_override(result.byte_range, length);
        }
        const auto& r = result.byte_range;
        std::string numbers = "[" + std::to_string(r[0]) + " " + std::to_string(r[1]) + " " +
                              std::to_string(r[2]) + " " + std::to_string(r[3]) + "]";
        if (numbers.size() > BYTE_RANGE_PLACEHOLDER.size()) fail("byte range numbers too long");
        numbers.resize(BYTE_RANGE_PLACEHOLDER.size(), ' ');
        const std::size_t placeholder_at = byte_range_at + std::string_view("/ByteRange ").size();
        // The replacement has the same length as the placeholder, so `length` and every offset
        // stay valid.
        w.out.replace(placeholder_at, numbers.size(), numbers);

        // The spans as a verifier reads them: each cut to the file.
        Bytes signed_content;
        for (int span = 0; span < 2; ++span) {
            // Each span is cut to the file. Taking min on the count first keeps start + count from
            // overflowing. Example: [17386 999999] in an 18000-byte file covers 17386 to 18000.
            const std::uint64_t from = std::min<std::uint64_t>(r[2 * span], length);
            const std::uint64_t to = std::min<std::uint64_t>(
                length, r[2 * span] + std::min<std::uint64_t>(r[2 * span + 1], length));
            if (to > from) {
                signed_content.insert(signed_content.end(),
                                      w.out.begin() + static_cast<std::ptrdiff_t>(from),
                                      w.out.begin() + static_cast<std::ptrdiff_t>(to));
            }
        }
        const Bytes value = options.signature_value ? *options.signature_value
                                                    : make_cms(signed_content, options.cms);
        // Without padding the hex string must be exactly the value's size. A new size changes the
        // file length and so the spans, so the CMS is made again; ECDSA signatures can vary in
        // length, hence up to eight attempts. With padding, a value that is too large fails unless
        // it was given.
        if (value.size() > capacity || (!options.zero_padding && value.size() != capacity)) {
            if (options.zero_padding && !options.signature_value) fail("signature value too large");
            capacity = value.size();
            continue;
        }
        std::string digits = to_hex(value, options.upper_case_hex);
        // The value's digits are followed by '0' digits up to the full capacity.
        digits.resize(capacity * 2, '0');
        const std::string body = layout_hex(digits, options.hex_layout);
        // `body` has the same layout and length as the zero placeholder it overwrites, so the
        // spans already signed do not change.
        w.out.replace(hex_at + 1, body.size(), body);

        result.bytes = Bytes(w.out.begin(), w.out.end());
        result.byte_range_begin = byte_range_at;
        result.hex_begin = hex_at;
        result.hex_end = hex_end;
        result.signature_value = value;
        return result;
    }
}

// Keeps the signed bytes as they are, then appends a new stream under the page's existing content
// object number, so the new revision replaces the page text. The stream is encrypted with the same
// file key. /Size stays the same because no new number is used, and /Prev points to the first
// cross-reference section.
Bytes append_incremental_update(const SignedPdf& pdf, const std::vector<std::string>& lines)
{
    const SignedPdf::Continuation& c = pdf.continuation;
    Writer w(c.file_key);
    w.out.assign(pdf.bytes.begin(), pdf.bytes.end());
    w.stream(c.content_object, "", content_stream(lines));
    w.finish(c.trailer_entries, c.next_object, c.startxref);
    return Bytes(w.out.begin(), w.out.end());
}

}  // namespace fixtures
