/*
 * Turns a DER SubjectPublicKeyInfo into an OpenSSL key. canonical_rsa_public_key reads the input
 * leniently with der::Reader, rebuilds the exact DER encoding from the OID, NULL parameters, n and
 * e using element and joined, and accepts only a byte-for-byte match, returning spans into the
 * input with any sign byte removed. load_public_key builds the key from those two numbers through
 * from_parts; any other encoding, or a failure there, goes to d2i_PUBKEY.
 */
#include "public_key.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <vector>

#include "der.h"

namespace verification {
namespace {

using der::Bytes;

// `tag` around `contents`.
std::vector<std::uint8_t> element(der::Tag tag, Bytes contents)
{
    std::vector<std::uint8_t> out;
    der::append_element(&out, tag, contents);
    return out;
}

// Concatenates the parts in the order given, to form the contents of an enclosing SEQUENCE.
std::vector<std::uint8_t> joined(std::initializer_list<Bytes> parts)
{
    std::vector<std::uint8_t> out;
    for (const Bytes part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A positive INTEGER's content octets in their one DER form: a leading zero only where the
// next byte has its high bit set.
bool minimal_positive(Bytes value)
{
    // Empty or high bit set means no value or a negative one. Examples: 00 7F is rejected, 00 80
    // is accepted, and a lone 00 is rejected because zero is not positive.
    if (value.empty() || (value[0] & 0x80) != 0) return false;
    if (value[0] == 0) return value.size() > 1 && (value[1] & 0x80) != 0;
    return true;
}

Bytes without_sign_byte(Bytes value)
{
    // Only called after minimal_positive, so `value` is never empty and has at most one leading
    // zero.
    return value[0] == 0 ? value.subspan(1) : value;
}

PublicKey from_parts(const RsaPublicParts& parts)
{
    PublicKey key(nullptr, &EVP_PKEY_free);
    using Number = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
    // BN_bin2bn takes an int length. Longer spans leave the key null, and load_public_key then
    // falls back to the general decoder.
    if (parts.modulus.size() > std::size_t(INT_MAX) ||
        parts.exponent.size() > std::size_t(INT_MAX)) {
        return key;
    }
    const Number n(BN_bin2bn(parts.modulus.data(), int(parts.modulus.size()), nullptr), &BN_free);
    const Number e(BN_bin2bn(parts.exponent.data(), int(parts.exponent.size()), nullptr), &BN_free);
    const std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(
        OSSL_PARAM_BLD_new(), &OSSL_PARAM_BLD_free);
    // If any allocation or push fails, the null key is returned.
    if (!n || !e || !build ||
        OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1) {
        return key;
    }
    const std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(
        OSSL_PARAM_BLD_to_param(build.get()), &OSSL_PARAM_free);
    const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    // `key` takes ownership only when fromdata succeeds; otherwise it stays null.
    if (params && ctx && EVP_PKEY_fromdata_init(ctx.get()) == 1 &&
        EVP_PKEY_fromdata(ctx.get(), &made, EVP_PKEY_PUBLIC_KEY, params.get()) == 1) {
        key.reset(made);
    }
    return key;
}

}  // namespace

std::optional<RsaPublicParts> canonical_rsa_public_key(Bytes spki)
{
    // Read leniently, then write the one DER form from what was read and compare: whatever
    // the reader lets through (long-form lengths, indefinite lengths, extra bytes) differs.
    der::Reader in(spki), outer, identifier, rsa;
    Bytes oid, key_bits, n, e;
    // The first BIT STRING octet counts unused bits and must be zero for the key to be whole
    // bytes.
    if (!in.read(der::SEQUENCE, &outer) || !outer.read(der::SEQUENCE, &identifier) ||
        !identifier.read_value(der::OBJECT_IDENTIFIER, &oid) ||
        !der::oid_equals(oid, OID_RSA_ENCRYPTION) ||
        !outer.read_value(der::BIT_STRING, &key_bits) || key_bits.empty() || key_bits[0] != 0) {
        return std::nullopt;
    }
    der::Reader key(key_bits.subspan(1));
    // Bytes left after e, or after any inner SEQUENCE, are not checked here: the rebuilt encoding
    // lacks them, so the comparison below rejects them.
    if (!key.read(der::SEQUENCE, &rsa) || !rsa.read_value(der::INTEGER, &n) ||
        !rsa.read_value(der::INTEGER, &e) || !minimal_positive(n) || !minimal_positive(e)) {
        return std::nullopt;
    }

    // Parameters must be an explicit NULL; an encoding that omits them does not match.
    constexpr std::uint8_t NULL_PARAMETERS[] = {0x05, 0x00};
    constexpr std::uint8_t NO_UNUSED_BITS[] = {0x00};
    const auto algorithm =
        element(der::SEQUENCE,
                joined({element(der::OBJECT_IDENTIFIER, OID_RSA_ENCRYPTION), NULL_PARAMETERS}));
    const auto numbers =
        element(der::SEQUENCE, joined({element(der::INTEGER, n), element(der::INTEGER, e)}));
    const auto expected =
        element(der::SEQUENCE,
                joined({algorithm, element(der::BIT_STRING, joined({NO_UNUSED_BITS, numbers}))}));
    if (!std::ranges::equal(expected, spki)) return std::nullopt;
    return RsaPublicParts{without_sign_byte(n), without_sign_byte(e)};
}

PublicKey load_public_key(Bytes spki)
{
    PublicKey key(nullptr, &EVP_PKEY_free);
    if (const auto parts = canonical_rsa_public_key(spki)) key = from_parts(*parts);
    // The LONG_MAX limit is needed because d2i_PUBKEY takes a long length.
    if (!key && spki.size() <= std::size_t(LONG_MAX)) {
        const unsigned char* p = spki.data();
        key.reset(d2i_PUBKEY(nullptr, &p, long(spki.size())));
    }
    // Whichever path ran, nothing from a failed attempt is left on this thread's OpenSSL error
    // queue.
    ERR_clear_error();
    return key;
}

}  // namespace verification
