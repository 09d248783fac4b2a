// The verifier on raw file bytes, against one fixed producer certificate.
//
// Each input is written to a file in memory-backed storage and verified twice: as the
// application does (pieces of the default size) and in small pieces, which puts every match
// of the byte searches across piece boundaries. Besides crashes, leaks and hangs this stops on:
// - a record that breaks the verifier's invariants (a finding missing without an error, ...);
// - two reads of the same bytes that disagree (in pieces of the default size, in small
//   pieces hashed on the verifying thread or on a helper thread, now and then held back);
// - the whole document's digest made on the way differing from its SHA-256;
// - the in-memory search and the file verification disagreeing on whether a signature is there;
// - the byte-range digest differing from SHA-256 over the spans computed here;
// - the three findings of a genuine document (content intact, signature valid, producer's
//   key) given to a document whose signed spans hash to something the producer never signed.

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "verifier_fixture.h"
#include "verifier_options.h"
#include "weryfikacja_bez_hasla.h"

namespace {

namespace fs = std::filesystem;

fs::path g_folder;
fs::path g_document;
fs::path g_certificate;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_verifier: %s\n", what);
    std::abort();
}

void write_file(const fs::path& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    out.close();
    if (!out) fail("cannot write the input file");
}

void remove_folder()
{
    std::error_code ec;
    fs::remove_all(g_folder, ec);
}

std::string hex(const unsigned char* bytes, unsigned int size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// SHA-256 of the two spans, each cut to the file: written here again, apart from the
// verifier's own digest, so that the oracle does not trust what it checks.
std::string span_digest(std::span<const std::uint8_t> file, const ByteRange& range)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) fail("EVP");
    const std::uint64_t spans[2][2] = {{range.offset1, range.length1},
                                       {range.offset2, range.length2}};
    for (const auto& [offset, length] : spans) {
        if (offset >= file.size()) continue;
        const std::uint64_t take = std::min<std::uint64_t>(length, file.size() - offset);
        if (EVP_DigestUpdate(ctx, file.data() + offset, take) != 1) fail("EVP");
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(ctx, md, &n) != 1) fail("EVP");
    EVP_MD_CTX_free(ctx);
    return hex(md, n);
}

bool producer_signed(const std::string& digest)
{
    for (const char* known : verifier_fixture::SIGNED_SPAN_DIGESTS) {
        if (digest == known) return true;
    }
    return false;
}

void check_invariants(const VerificationResult& r)
{
    if (!r.signature_present && r.error.empty()) fail("no signature and no error");
    if (r.error.empty()) {
        if (!r.signature_cryptographically_valid || !r.content_intact ||
            !r.certificate_matches_producer || !r.certificate_currently_valid || !r.is_encrypted ||
            !r.signature_covers_file) {
            fail("a finding is empty in a record without an error");
        }
        if (r.hash_algorithm != "SHA-256") fail("hash_algorithm not SHA-256 without an error");
        if (r.sig_mechanism != "RSA" && r.sig_mechanism != "RSA-PSS") fail("bad sig_mechanism");
    }
    if (!r.hash_algorithm.empty() && r.hash_algorithm != "SHA-256") fail("bad hash_algorithm");
    if (!r.sig_mechanism.empty() && r.sig_mechanism != "RSA" && r.sig_mechanism != "RSA-PSS") {
        fail("bad sig_mechanism");
    }
    // A file that could be written can be read: the search always runs.
    if (!r.is_encrypted) fail("is_encrypted empty for a readable file");
    if (r.key_size_bits && *r.key_size_bits < 0) fail("negative key size");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const fs::path shm = "/dev/shm";
    std::error_code ec;
    const fs::path base = fs::is_directory(shm, ec) ? shm : fs::temp_directory_path();
    g_folder = base / ("weryfikator-fuzz-verifier-" + std::to_string(getpid()));
    fs::create_directories(g_folder);
    g_document = g_folder / "dokument.pdf";
    g_certificate = g_folder / "vermiko.crt";
    const std::string_view pem = verifier_fixture::TRUSTED_CERTIFICATE_PEM;
    write_file(g_certificate, reinterpret_cast<const std::uint8_t*>(pem.data()), pem.size());
    std::atexit(remove_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    write_file(g_document, data, size);
    const std::span<const std::uint8_t> file(data, size);
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());

    const VerificationResult whole =
        verify_signature_without_password(g_document, g_certificate, now);
    check_invariants(whole);

    // Every other input is hashed on a helper thread, as larger documents are.
    verification::VerifierOptions small;
    small.read_piece = std::array<std::size_t, 4>{1, 3, 64, 509}[size % 4];
    if (size % 8 < 4) small.threaded_hashing_from = 0;
    // and the reading made to wait for the hashing now and then.
    if (size % 8 < 2) small.reading_lead = 256;
    std::optional<DocumentDigest> document_digest;
    if (verification::verify_signature_without_password(g_document, g_certificate, now, small,
                                                        &document_digest) != whole) {
        fail("reading in small pieces gave another record");
    }
    if (!document_digest || document_digest->size != size) {
        fail("no digest of the whole document");
    }
    std::array<std::uint8_t, 32> plain{};
    EVP_Digest(data, size, plain.data(), nullptr, EVP_sha256(), nullptr);
    if (document_digest->sha256 != plain) fail("the whole document's digest is not its SHA-256");

    const auto [range, contents] = find_signature_byte_range_and_contents(file);
    if (contents && !range) fail("a hex string without a byte-range array");
    const bool found = range && contents;
    if (found != whole.signature_present) fail("search and verification disagree");
    if (!found) {
        return 0;
    }
    // The digest never fails, wherever the spans lie, and is the plain SHA-256 of the spans.
    const auto digest = compute_byte_range_digest(file, *range);
    if (!digest) fail("compute_byte_range_digest failed");
    const std::string independent = span_digest(file, *range);
    if (hex(digest->data(), unsigned(digest->size())) != independent) {
        fail("compute_byte_range_digest differs from SHA-256 over the spans");
    }

    if (whole.content_intact == true && whole.signature_cryptographically_valid == true &&
        whole.certificate_matches_producer == true && !producer_signed(independent)) {
        fail("a genuine verdict for spans that the producer never signed");
    }
    return 0;
}
