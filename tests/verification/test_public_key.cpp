// The signer's key is built straight from its two numbers when it is written in its one DER
// form, and read by OpenSSL's decoder otherwise. Either way the key, and what it accepts as a
// signature, must be what the decoder alone gives for the same bytes.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdint>
#include <string>
#include <vector>

#include "der_writer.h"
#include "fixture_builder.h"
#include "public_key.h"

namespace {

namespace d = fixtures::der;
using fixtures::Bytes;

// Uses OpenSSL's SubjectPublicKeyInfo decoder alone, as the reference the verifier is compared
// against. d2i_PUBKEY advances only the local pointer p, and a decoding failure gives an empty
// PublicKey.
verification::PublicKey decoded_by_openssl(const Bytes& spki)
{
    const unsigned char* p = spki.data();
    return {d2i_PUBKEY(nullptr, &p, long(spki.size())), &EVP_PKEY_free};
}

// Checks an RSA PKCS#1 v1.5 signature over the SHA-256 digest of the message; a failure at any
// step gives false.
bool verifies(EVP_PKEY* key, const Bytes& message, const Bytes& signature)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_PKEY_CTX* key_ctx = nullptr;
    // key_ctx belongs to ctx and is freed with it, so only ctx is freed below.
    const bool ok = EVP_DigestVerifyInit(ctx, &key_ctx, EVP_sha256(), nullptr, key) == 1 &&
                    EVP_PKEY_CTX_set_rsa_padding(key_ctx, RSA_PKCS1_PADDING) > 0 &&
                    EVP_DigestVerify(ctx, signature.data(), signature.size(), message.data(),
                                     message.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

// The modulus and exponent of an RSA key, as big-endian magnitudes.
struct Numbers
{
    Bytes n;
    Bytes e;
};

// BN_bn2bin writes the minimal big-endian magnitude without a sign byte, so these are the bare
// numbers of the key.
Numbers numbers_of(const fixtures::Key& key)
{
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    EVP_PKEY_get_bn_param(key.get(), "n", &n);
    EVP_PKEY_get_bn_param(key.get(), "e", &e);
    Numbers out{Bytes(std::size_t(BN_num_bytes(n))), Bytes(std::size_t(BN_num_bytes(e)))};
    BN_bn2bin(n, out.n.data());
    BN_bn2bin(e, out.e.data());
    BN_free(n);
    BN_free(e);
    return out;
}

// The DER encoding of the standard rsaEncryption object identifier.
Bytes rsa_encryption()
{
    return d::oid("1.2.840.113549.1.1.1");
}

// A SubjectPublicKeyInfo: a SEQUENCE of the algorithm identifier and a BIT STRING that holds the
// key.
Bytes spki(const Bytes& algorithm, const Bytes& key_bits)
{
    return d::sequence({algorithm, d::tlv(d::BIT_STRING, key_bits)});
}

Bytes rsa_key_bits(const Bytes& n, const Bytes& e)
{
    // The leading 0x00 is the BIT STRING's count of unused bits. The rest is the SEQUENCE of
    // modulus and exponent.
    return d::concat({{0x00}, d::sequence({n, e})});
}

TEST(PublicKeyTest, KeyInItsOneFormIsBuiltFromItsNumbersAndEqualsOpenSslsReading)
{
    const Bytes message = {'s', 'i', 'g', 'n', 'e', 'd'};
    for (const fixtures::Key* key : {&fixtures::producer_key(), &fixtures::other_rsa_key()}) {
        const Bytes encoding = key->public_key_der();
        const auto parts = verification::canonical_rsa_public_key(encoding);
        ASSERT_TRUE(parts.has_value());
        const Numbers expected = numbers_of(*key);
        // Compared with BN_bn2bin's output, so the modulus and exponent returned must not carry a
        // sign byte.
        EXPECT_EQ(Bytes(parts->modulus.begin(), parts->modulus.end()), expected.n);
        EXPECT_EQ(Bytes(parts->exponent.begin(), parts->exponent.end()), expected.e);

        const verification::PublicKey ours = verification::load_public_key(encoding);
        const verification::PublicKey theirs = decoded_by_openssl(encoding);
        ASSERT_TRUE(ours && theirs);
        // EVP_PKEY_eq returns 1 only when the two keys match.
        EXPECT_EQ(EVP_PKEY_eq(ours.get(), theirs.get()), 1);
        EXPECT_EQ(EVP_PKEY_get_base_id(ours.get()), EVP_PKEY_RSA);
        EXPECT_EQ(EVP_PKEY_get_bits(ours.get()), EVP_PKEY_get_bits(theirs.get()));

        const Bytes signature =
            fixtures::sign(*key, fixtures::SignatureScheme::RsaPkcs1Sha256, message);
        ASSERT_FALSE(signature.empty());
        EXPECT_TRUE(verifies(ours.get(), message, signature));
        Bytes altered = signature;
        // Flipping the lowest bit of the last byte must make verification fail, which shows the
        // built key really checks signatures.
        altered.back() ^= 0x01;
        EXPECT_FALSE(verifies(ours.get(), message, altered));
    }
}

// Encodings a strict writer would not make, or keys of other kinds: none is taken for the one
// form, and each gives what OpenSSL's decoder gives, a key or nothing.
TEST(PublicKeyTest, EveryOtherEncodingIsLeftToOpenSsl)
{
    // The canonical form is rebuilt by hand from the producer key's numbers, so each case below
    // can change exactly one part of it.
    const Numbers rsa = numbers_of(fixtures::producer_key());
    const Bytes n = d::unsigned_integer(rsa.n);
    const Bytes e = d::unsigned_integer(rsa.e);
    const Bytes algorithm = d::sequence({rsa_encryption(), d::null()});
    const Bytes canonical = spki(algorithm, rsa_key_bits(n, e));
    // If this hand-built form were not accepted, the refusals below would prove nothing.
    ASSERT_TRUE(verification::canonical_rsa_public_key(canonical).has_value());

    Bytes long_form_length = canonical;  // 30 82 01 A2 ... written as 30 83 00 01 A2 ...
    // Pins the two-byte length form before rewriting it. The inserted 0x00 keeps the length value
    // but adds one length byte, which DER forbids.
    ASSERT_EQ(long_form_length[1], 0x82);
    long_form_length[1] = 0x83;
    long_form_length.insert(long_form_length.begin() + 2, 0x00);

    Bytes negative_modulus = d::tlv(d::INTEGER, rsa.n);  // the sign byte left out
    // DER allows a leading zero byte in an INTEGER only when the next byte's top bit is set, so
    // two leading zeros always break the rule.
    Bytes padded_modulus = d::tlv(d::INTEGER, d::concat({{0x00, 0x00}, rsa.n}));

    const struct
    {
        const char* name;
        Bytes encoding;
    } cases[] = {
        {"parameters absent", spki(d::sequence({rsa_encryption()}), rsa_key_bits(n, e))},
        {"parameters not NULL",
         spki(d::sequence({rsa_encryption(), d::integer(0)}), rsa_key_bits(n, e))},
        {"long-form length", long_form_length},
        {"indefinite length",
         d::indefinite(d::SEQUENCE,
                       d::concat({algorithm, d::tlv(d::BIT_STRING, rsa_key_bits(n, e))}))},
        {"negative modulus", spki(algorithm, rsa_key_bits(negative_modulus, e))},
        {"modulus with a needless zero", spki(algorithm, rsa_key_bits(padded_modulus, e))},
        {"zero exponent", spki(algorithm, rsa_key_bits(n, d::integer(0)))},
        {"byte after the key", d::concat({canonical, {0x00}})},
        {"byte after the numbers", spki(algorithm, d::concat({rsa_key_bits(n, e), {0x00}}))},
        {"byte inside after the exponent",
         spki(algorithm, d::concat({{0x00}, d::sequence({n, e, d::null()})}))},
        {"unused bits", spki(algorithm, d::concat({{0x01}, d::sequence({n, e})}))},
        {"RSA-PSS key", spki(d::sequence({d::oid("1.2.840.113549.1.1.10")}), rsa_key_bits(n, e))},
        {"EC key", fixtures::ec_key().public_key_der()},
        {"empty", {}},
        {"not DER", {'k', 'e', 'y'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(verification::canonical_rsa_public_key(c.encoding).has_value());
        const verification::PublicKey ours = verification::load_public_key(c.encoding);
        const verification::PublicKey theirs = decoded_by_openssl(c.encoding);
        // The verifier must produce a key exactly when OpenSSL does, and the two keys must be
        // equal when both exist.
        ASSERT_EQ(ours == nullptr, theirs == nullptr);
        if (ours) {
            EXPECT_EQ(EVP_PKEY_eq(ours.get(), theirs.get()), 1);
        }
    }
}

}  // namespace
