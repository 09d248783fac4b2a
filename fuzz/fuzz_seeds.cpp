// Writes the committed seed corpus of every fuzz target and the verifier harness's fixed
// producer certificate, from documents made with the fixture builder in this one process
// (the producer's key is made anew for every run, so the certificate and the signed seeds
// must come from the same run).
//
// Usage: fuzz_seeds <fuzz source folder>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fixture_builder.h"
#include "fixtures.h"
#include "weryfikacja_bez_hasla.h"

namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;

// Copies the characters without a terminating NUL; a table entry converted to std::string ends at
// its first NUL, and none of the entries here holds one.
Bytes bytes_of(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

void write(const fs::path& path, const Bytes& bytes)
{
    fixtures::write_file(path, bytes);
}

// SHA-256 over the two signed spans, each cut to the file.
std::string span_digest_hex(const Bytes& file, const std::array<std::uint64_t, 4>& range)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    for (int span = 0; span < 2; ++span) {
        // The range is laid out as offset1, length1, offset2, length2. A span starting at or past
        // the end adds nothing, and one running past the end is cut: a 1000-byte file with offset
        // 500 and length 100500 hashes bytes 500 to 999.
        const std::uint64_t offset = range[2 * span];
        const std::uint64_t length = range[2 * span + 1];
        if (offset >= file.size()) continue;
        const std::uint64_t end = offset + std::min<std::uint64_t>(length, file.size() - offset);
        EVP_DigestUpdate(ctx, file.data() + offset, end - offset);
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx, md, &n);
    EVP_MD_CTX_free(ctx);
    return fixtures::to_hex(std::span<const std::uint8_t>(md, n));
}

// One fuzz_verifier seed: name is its corpus file name, and with .cms in place of .pdf it also
// names the fuzz_der file that holds its signature.
struct VerifierSeed
{
    const char* name;
    fixtures::PdfOptions options;
    // The producer's key signed this seed's attributes with PKCS#1 v1.5 over SHA-256, so
    // its span digest is one that the producer ever signed.
    bool producer_signed = true;
};

// Each seed is a copy of base with one or two options changed, so it differs from the plain
// genuine document only in what its name says.
std::vector<VerifierSeed> verifier_seeds()
{
    using fixtures::HexLayout;
    using fixtures::SignatureScheme;
    fixtures::PdfOptions base;
    base.lines = {"Vermiko", "VK-20250131-142501"};
    base.title = "VK";
    base.zero_padding = false;
    base.contents_capacity = 4096;
    base.cms.signing_time = fixtures::default_signing_time();

    std::vector<VerifierSeed> seeds;
    seeds.push_back({"genuine_plain.pdf", base});

    auto encrypted = base;
    encrypted.user_password = fixtures::USER_PASSWORD;
    seeds.push_back({"genuine_encrypted.pdf", encrypted});

    auto padded = base;
    padded.zero_padding = true;
    padded.contents_capacity = 2400;
    seeds.push_back({"genuine_zero_padded.pdf", padded});

    auto wrapped = base;
    wrapped.hex_layout = HexLayout::CrLfTabs;
    wrapped.upper_case_hex = true;
    seeds.push_back({"genuine_hex_wrapped.pdf", wrapped});

    auto ber = base;
    ber.cms.indefinite_lengths = true;
    ber.cms.der_attribute_order = false;
    seeds.push_back({"genuine_ber_indefinite.pdf", ber});

    auto reissued = base;
    // cms.key stays base's producer key, so this seed still counts as producer-signed even though
    // it carries the reissued certificate.
    reissued.cms.certificates = {fixtures::producer_certificate_reissued()};
    seeds.push_back({"reissued_certificate.pdf", reissued});

    auto no_time = base;
    no_time.cms.signing_time.reset();
    seeds.push_back({"no_signing_time.pdf", no_time});

    auto decoys = base;
    // Dictionaries with the same keys as a signature but malformed values, placed before and after
    // the real one: a negative or fifth ByteRange number, a literal-string Contents and an
    // odd-length hex Contents.
    decoys.objects_before_signature = {
        "<< /ByteRange [0 -1 2 3] /Contents (literal) /Encrypt 9 0 R >>",
        "<< /ByteRange [1 2 3 4 5] /Contents <414> >>"};
    decoys.objects_after_signature = {"<< /Contents <00> /EncryptMetadata false >>"};
    seeds.push_back({"decoys_around_signature.pdf", decoys});

    auto past_end = base;
    // Adds 100000 to the second length so the span runs past the file end; span_digest_hex cuts it
    // the same way the verifier's digest must.
    past_end.byte_range_override = [](const std::array<std::uint64_t, 4>& r, std::size_t) {
        return std::array<std::uint64_t, 4>{r[0], r[1], r[2], r[3] + 100000};
    };
    seeds.push_back({"spans_past_end.pdf", past_end});

    // From here on each seed passes false. A different scheme, digest, key or issuer, no signed
    // attributes, or no signature at all never yields a PKCS#1 v1.5 over SHA-256 signature by the
    // producer's key.
    auto pss = base;
    pss.cms.scheme = SignatureScheme::RsaPss;
    seeds.push_back({"rsa_pss.pdf", pss, false});

    auto sha512 = base;
    sha512.cms.scheme = SignatureScheme::RsaPkcs1Sha512;
    seeds.push_back({"sha512_declared.pdf", sha512, false});

    auto ecdsa = base;
    ecdsa.cms.key = &fixtures::ec_key();
    ecdsa.cms.certificates = {fixtures::ec_certificate()};
    ecdsa.cms.scheme = SignatureScheme::Ecdsa;
    seeds.push_back({"ecdsa.pdf", ecdsa, false});

    auto other = base;
    other.cms.key = &fixtures::other_rsa_key();
    other.cms.certificates = {fixtures::other_issuer_certificate()};
    seeds.push_back({"other_issuer.pdf", other, false});

    auto no_attributes = base;
    no_attributes.cms.signed_attributes = false;
    seeds.push_back({"no_signed_attributes.pdf", no_attributes, false});

    auto unsigned_pdf = base;
    unsigned_pdf.sign = false;
    seeds.push_back({"unsigned.pdf", unsigned_pdf, false});
    return seeds;
}

// Pairs of file name and file text for fuzz_history: lists the store should load, and texts it
// must set aside unchanged (not a list, cut off, byte order mark, invalid UTF-8). The numbers
// include the uint64 maximum and the int64 minimum.
const char* const kHistories[][2] = {
    {"empty_list.json", "[]"},
    {"one_entry.json",
     "[\n  {\n    \"name\": \"VK_20250131_142501.pdf\",\n"
     "    \"path\": \"C:\\\\Users\\\\uzytkownik\\\\Dokumenty\\\\VK_20250131_142501.pdf\",\n"
     "    \"sha256\": \"3f7a1c9e0b2d4f6a8c1e3b5d7f9a0c2e4b6d8f1a3c5e7b9d0f2a4c6e8b1d3f5a\",\n"
     "    \"status\": \"Poprawny\",\n    \"verified_at\": \"2025-02-03T09:15:42\",\n"
     "    \"doc_number\": \"VK-20250131-142501\"\n  }\n]"},
    {"polish_and_escapes.json",
     "[{\"name\": \"Umowa_źródło.pdf\", \"path\": \"/home/ą/\\\"x\\\"\\t\\u0001.pdf\", "
     "\"status\": \"Ostrzeżenie\", \"verified_at\": \"2025-01-31T14:25:01\"}, "
     "{\"status\": \"Błąd\", \"name\": \"b.pdf\"}]"},
    {"hand_edited_values.json",
     "[1, -0, 1.5e300, true, false, null, \"text\", [[], {}], "
     "{\"n\": 18446744073709551615, \"m\": -9223372036854775808, \"nested\": {\"a\": [1, 2]}}]"},
    {"not_a_list.json", "{\"name\": \"a.pdf\"}"},
    {"cut_off.json", "[1, 2"},
    {"byte_order_mark.json", "\xEF\xBB\xBF[]"},
    {"invalid_utf8.json", "[\"\xFF\xFE\"]"},
    {"crlf_lines.json", "[\r\n  {\r\n    \"name\": \"a.pdf\"\r\n  }\r\n]"},
};

// Pairs of file name and input for fuzz_document_name: the producer form with valid and impossible
// dates and times, near misses (lower-case prefix, copy suffix, two extensions), dot edge cases,
// full paths and non-ASCII digits.
const char* const kNames[][2] = {
    {"producer", "VK_20250131_142501.pdf"},
    {"upper_extension", "VK_20250131_142501.PDF"},
    {"leap_day", "VK_20240229_000000.pdf"},
    {"impossible_date", "VK_20250230_120000.pdf"},
    {"hour_24", "VK_20250131_240000.pdf"},
    {"year_zero", "VK_00000101_000000.pdf"},
    {"lower_prefix", "vk_20250131_142501.pdf"},
    {"copy_suffix", "VK_20250131_142501 (1).pdf"},
    {"two_extensions", "VK_20250131_142501.tar.pdf"},
    {"dot_first", ".profile"},
    {"dot_last", "nazwa."},
    {"windows_path", "C:\\Users\\uzytkownik\\VK_20250131_142501.pdf"},
    {"unix_path", "/tmp/a/./VK_20250131_142501.pdf"},
    // Arabic-Indic and mathematical bold digits (the latter outside the BMP).
    {"arabic_digits",
     "VK_\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA5\xD9\xA0\xD9\xA1\xD9\xA3\xD9\xA1_"
     "\xD9\xA1\xD9\xA4\xD9\xA2\xD9\xA5\xD9\xA0\xD9\xA1.pdf"},
    {"bold_digits",
     "VK_\xF0\x9D\x9F\x90\xF0\x9D\x9F\x8E\xF0\x9D\x9F\x90\xF0\x9D\x9F\x93"
     "0131_142501.pdf"},
    {"polish", "Umowa_źródło.pdf"},
};

// A C++ string literal holding `text` (PEM is plain ASCII).
std::string literal(const std::string& text)
{
    // Closes and reopens the literal at each line break, so "AB\nC" becomes "AB\n" then "C" on the
    // next line. A trailing line break leaves an empty last literal "". Nothing else is escaped.
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n\"\n    \"";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: fuzz_seeds <fuzz source folder>\n";
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path corpus = root / "corpus";
    // Each target's folder is emptied and made again, so only the seeds of this run are left in
    // it.
    for (const char* target : {"fuzz_verifier", "fuzz_der", "fuzz_history", "fuzz_document_name"}) {
        fs::remove_all(corpus / target);
        fs::create_directories(corpus / target);
    }

    // Sorted and without duplicates, so the header lists each digest once in a fixed order.
    std::set<std::string> signed_digests;
    for (const VerifierSeed& seed : verifier_seeds()) {
        const fixtures::SignedPdf pdf = fixtures::make_pdf(seed.options);
        write(corpus / "fuzz_verifier" / seed.name, pdf.bytes);
        // The unsigned seed has no signature value, so it adds no .cms file.
        if (!pdf.signature_value.empty()) {
            const std::string stem = fs::path(seed.name).stem().string();
            write(corpus / "fuzz_der" / (stem + ".cms"), pdf.signature_value);
        }
        // Hashed over the final file bytes and the byte range the builder reports, the same inputs
        // that fuzz_verifier passes to its own span_digest.
        if (seed.producer_signed) signed_digests.insert(span_digest_hex(pdf.bytes, pdf.byte_range));
    }
    write(corpus / "fuzz_der" / "producer.cer", fixtures::producer_certificate().der);
    write(corpus / "fuzz_der" / "producer_reissued.cer",
          fixtures::producer_certificate_reissued().der);
    write(corpus / "fuzz_der" / "ec.cer", fixtures::ec_certificate().der);
    write(corpus / "fuzz_der" / "rsa_2048.spki", fixtures::other_rsa_key().public_key_der());
    write(corpus / "fuzz_der" / "producer.pem", bytes_of(fixtures::producer_certificate().pem()));
    namespace d = fixtures::der;
    // UTC-form times at the two ends that X.509 allows for that form, a generalized-form time just
    // past them, and a generalized time with a fractional second written as raw text.
    write(corpus / "fuzz_der" / "times.der",
          d::sequence({d::time(fixtures::utc(2049, 12, 31, 23, 59, 59), d::TimeForm::Utc),
                       d::time(fixtures::utc(1950, 1, 1), d::TimeForm::Utc),
                       d::time(fixtures::utc(2050, 1, 1), d::TimeForm::Generalized),
                       d::tlv(d::GENERALIZED_TIME, bytes_of("20250131142501.5Z"))}));
    // An indefinite-length SEQUENCE holding an indefinite-length context [0] that holds an INTEGER
    // and a NULL, so end-of-contents markers are nested.
    write(corpus / "fuzz_der" / "nested_indefinite.der",
          d::indefinite(d::SEQUENCE,
                        d::indefinite(d::context(0), d::concat({d::integer(65537), d::null()}))));

    for (const auto& [name, text] : kHistories) {
        write(corpus / "fuzz_history" / name, bytes_of(text));
    }
    // One more than the store keeps after an addition.
    std::string over_limit = "[0";
    // 501 numbers, 0 to 500, in one JSON list.
    for (int i = 1; i <= 500; ++i) over_limit += "," + std::to_string(i);
    write(corpus / "fuzz_history" / "over_limit.json", bytes_of(over_limit + "]"));
    for (const auto& [name, text] : kNames) {
        write(corpus / "fuzz_document_name" / name, bytes_of(text));
    }

    // Opened in binary mode and truncated, so the header is replaced whole and keeps \n line ends
    // on every platform.
    std::ofstream header(root / "verifier_fixture.h", std::ios::binary | std::ios::trunc);
    header << "#pragma once\n"
              "// Made by fuzz_seeds together with corpus/fuzz_verifier/: the producer's\n"
              "// certificate that the seeds are signed with, and the span digests that its key\n"
              "// signed. No other span digest can ever be signed by that key.\n\n"
              "namespace verifier_fixture {\n\n"
              "inline constexpr char TRUSTED_CERTIFICATE_PEM[] =\n    "
           << literal(fixtures::producer_certificate().pem())
           << ";\n\ninline constexpr const char* SIGNED_SPAN_DIGESTS[] = {\n";
    for (const std::string& digest : signed_digests) header << "    \"" << digest << "\",\n";
    header << "};\n\n}  // namespace verifier_fixture\n";
    // Checked once after all the writes, because a failed write leaves the stream in a failed
    // state. The corpus is already written when this returns 1.
    if (!header) {
        std::cerr << "cannot write verifier_fixture.h\n";
        return 1;
    }
    std::cout << "seeds written under " << corpus << "\n";
    return 0;
}
