#pragma once
// The signer's public key as an OpenSSL key object.

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace verification {

using PublicKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// rsaEncryption, 1.2.840.113549.1.1.1, as content octets.
inline constexpr std::uint8_t OID_RSA_ENCRYPTION[] = {0x2A, 0x86, 0x48, 0x86, 0xF7,
                                                      0x0D, 0x01, 0x01, 0x01};

struct RsaPublicParts
{
    std::span<const std::uint8_t> modulus;   // big-endian, no leading zero
    std::span<const std::uint8_t> exponent;  // likewise
};

// The modulus and exponent of an RSA key written in its one DER form:
//   SEQUENCE { SEQUENCE { rsaEncryption, NULL }, BIT STRING { 00, SEQUENCE { n, e } } }
// with both integers positive and minimal and nothing after them. Any other encoding, however
// close, gives std::nullopt.
std::optional<RsaPublicParts> canonical_rsa_public_key(std::span<const std::uint8_t> spki);

// The key of a SubjectPublicKeyInfo; null when OpenSSL cannot read it. A key in the one DER
// form above is built from its two numbers (OpenSSL's general decoder costs about 0.1 ms per
// call, twenty times as much); every other encoding goes to that decoder, so what is accepted
// and the key it gives are the same either way.
PublicKey load_public_key(std::span<const std::uint8_t> spki);

}  // namespace verification
