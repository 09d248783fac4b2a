#pragma once
// Password-free check of the one embedded signature of a producer's PDF document.
// The file is treated as flat bytes: the /ByteRange numbers and the /Contents hex string
// are left readable by PDF encryption, so no password and no PDF object parsing is needed.
// Plain C++ and OpenSSL: this module must never depend on Qt.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The record one verification returns. An empty optional is "not found/not reached",
// distinct from false and 0. When `error` is non-empty the record holds only what the
// steps before the failure set.
struct VerificationResult
{
    bool signature_present = false;
    std::optional<bool> signature_cryptographically_valid;
    std::optional<bool> content_intact;
    std::optional<bool> certificate_matches_producer;
    std::optional<bool> certificate_currently_valid;
    std::optional<bool> is_encrypted;
    // True when the signed spans cover the whole file but the signature value itself,
    // with nothing but whitespace after them: nothing was added or wrapped after signing.
    std::optional<bool> signature_covers_file;
    std::string hash_algorithm;  // empty, or "SHA-256"
    std::string sig_mechanism;   // empty, "RSA" or "RSA-PSS"
    std::optional<int> key_size_bits;
    std::optional<std::chrono::sys_seconds> signing_time;  // UTC
    std::string error;                                     // empty: no error

    bool operator==(const VerificationResult&) const = default;
};

// The four /ByteRange numbers: offset and length of the first span, then of the second.
// Numbers too large for 64 bits saturate at the maximum: they lie beyond any file's end.
struct ByteRange
{
    std::uint64_t offset1 = 0;
    std::uint64_t length1 = 0;
    std::uint64_t offset2 = 0;
    std::uint64_t length2 = 0;

    bool operator==(const ByteRange&) const = default;
};

// Where the signature was found. `contents_hex` is the chosen hex string's body with all
// whitespace removed; `hex_begin`/`hex_end` delimit that string in the file from its "<"
// up to and including its ">" (both 0 when no hex string was chosen).
struct SignatureLocation
{
    std::optional<ByteRange> byte_range;
    std::string contents_hex;
    bool contents_found = false;
    std::size_t hex_begin = 0;
    std::size_t hex_end = 0;  // one past the ">"
};

// The first well-formed byte-range array and the /Contents hex string nearest to it.
// Both are empty when no array is found; only the second when no hex string is found.
std::pair<std::optional<ByteRange>, std::optional<std::string>>
find_signature_byte_range_and_contents(std::span<const std::uint8_t> file);

// The same search, also telling where the chosen hex string lies.
SignatureLocation locate_signature(std::span<const std::uint8_t> file);

enum class DigestAlgorithm { Sha256, Sha512 };

// Digest over span 1 followed by span 2, each cut to the file. Returns std::nullopt and
// fills `*failure` only when the digest library itself fails.
std::optional<std::vector<std::uint8_t>> compute_byte_range_digest(
    std::span<const std::uint8_t> file, const ByteRange& range,
    DigestAlgorithm algorithm = DigestAlgorithm::Sha256, std::string* failure = nullptr);

// Checks the document against the trusted certificate (a PEM file read anew on every call).
// Never throws; every failure is a text in `error`.
VerificationResult verify_signature_without_password(
    const std::filesystem::path& document, const std::filesystem::path& trusted_certificate);

// The same with the clock given, so a check can stand exactly at a validity boundary.
VerificationResult verify_signature_without_password(
    const std::filesystem::path& document, const std::filesystem::path& trusted_certificate,
    std::chrono::sys_seconds now);

// The SHA-256 of the document's bytes as the verifier read them, and how many it read.
struct DocumentDigest
{
    std::array<std::uint8_t, 32> sha256{};
    std::uint64_t size = 0;
};

// The same check, also giving the SHA-256 of the whole document from the same reading, so
// that a caller who wants both reads and hashes the shared bytes once. `*document_digest`
// is left empty when the document could not be read or its digest could not be made.
VerificationResult verify_signature_without_password(
    const std::filesystem::path& document, const std::filesystem::path& trusted_certificate,
    std::optional<DocumentDigest>* document_digest);
