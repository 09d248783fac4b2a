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

// Ready-made documents for tests of the layers above the verifier.
enum class Sample {
    Genuine,             // signed by the producer's key, encrypted (/Encrypt present)
    GenuineUnencrypted,  // as Genuine, without /Encrypt
    Tampered,            // Genuine with one byte inside the signed spans changed
    OtherIssuer,         // valid signature, another RSA key and certificate
    Expired,             // producer's key, certificate expired
    NotYetValid,         // producer's key, certificate valid only from tomorrow on
    OtherIssuerExpired,  // another key, expired certificate
    BadSignature,        // content intact, signature bytes altered
    NoSigningTime,       // producer's key, no signingTime attribute
    Appended,            // Genuine with an incremental update appended after signing
    Unsigned,            // a valid PDF without any signature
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
