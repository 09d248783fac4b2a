#pragma once
// Test fixtures made with OpenSSL: keys, certificates, CMS signatures and signed PDF files
// written the way real signing software writes them. Used by the tests, the benchmarks,
// the fuzz corpus and the demo samples. No Qt.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

// Ready-made documents for tests of the layers above the verifier. The encrypted ones open
// with the user password USER_PASSWORD (fixture_builder.h); the signed ones but NoSigningTime
// carry the signingTime 2025-01-31 13:25:01 UTC. fixture_builder.h has the builder beneath.
enum class Sample {
    Genuine,             // signed by the producer's key, encrypted (/Encrypt present)
    GenuineUnencrypted,  // as Genuine, without /Encrypt
    Tampered,            // Genuine's text changed after signing ("1000 kg" to "9000 kg"),
                         // its signature value copied over: content no longer intact
    OtherIssuer,         // valid signature, another RSA key and certificate
    Expired,             // producer's key, certificate expired
    NotYetValid,         // producer's key, certificate valid only from tomorrow on
    OtherIssuerExpired,  // another key, expired certificate
    BadSignature,        // content intact, signature bytes altered
    NoSigningTime,       // producer's key, no signingTime attribute
    Appended,            // Genuine with an incremental update appended after signing that
                         // replaces the page's text: content intact, file not covered
    Unsigned,            // a valid PDF without any signature, unencrypted
    NotPdf,              // not a PDF at all
};

// The bytes of a sample. Keys are made once per process and reused.
Bytes sample(Sample which);

// The producer's certificate (3072-bit RSA key) as PEM text.
std::string producer_certificate_pem();

// Writes `resource_dir`/trust/vermiko.crt with the producer's certificate.
void install_producer_certificate(const std::filesystem::path& resource_dir);

// Writes bytes to a file, creating missing parent folders; throws std::runtime_error on failure.
void write_file(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace fixtures
