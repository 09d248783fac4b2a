#include "public_key.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "der.h"

namespace verification {
namespace {

using der::Bytes;

constexpr std::uint8_t OID_RSA_ENCRYPTION[] = {0x2A, 0x86, 0x48, 0x86, 0xF7,
                                               0x0D, 0x01, 0x01, 0x01};

// Tag and length in the shortest form.
void put_header(std::vector<std::uint8_t>* out, std::uint8_t tag, std::size_t length)
{
    out->push_back(tag);
    if (length < 0x80) {
        out->push_back(std::uint8_t(length));
        return;
    }
    int count = 0;
    for (std::size_t rest = length; rest != 0; rest >>= 8) ++count;
    out->push_back(std::uint8_t(0x80 | count));
    for (int i = count - 1; i >= 0; --i) out->push_back(std::uint8_t(length >> (8 * i)));
}

std::size_t header_size(std::size_t length)
{
    std::size_t size = 2;
    for (std::size_t rest = length; length >= 0x80 && rest != 0; rest >>= 8) ++size;
    return size;
}

// A positive INTEGER's content octets in their one DER form: a leading zero only where the
// next byte has its high bit set.
bool minimal_positive(Bytes value)
{
    if (value.empty() || (value[0] & 0x80) != 0) return false;
    if (value[0] == 0) return value.size() > 1 && (value[1] & 0x80) != 0;
    return true;
}

Bytes without_sign_byte(Bytes value)
{
    return value[0] == 0 ? value.subspan(1) : value;
}

PublicKey from_parts(const RsaPublicParts& parts)
{
    PublicKey key(nullptr, &EVP_PKEY_free);
    using Number = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
    if (parts.modulus.size() > std::size_t(INT_MAX) ||
        parts.exponent.size() > std::size_t(INT_MAX)) {
        return key;
    }
    const Number n(BN_bin2bn(parts.modulus.data(), int(parts.modulus.size()), nullptr), &BN_free);
    const Number e(BN_bin2bn(parts.exponent.data(), int(parts.exponent.size()), nullptr), &BN_free);
    const std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(
        OSSL_PARAM_BLD_new(), &OSSL_PARAM_BLD_free);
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
    if (!in.read(der::SEQUENCE, &outer) || !outer.read(der::SEQUENCE, &identifier) ||
        !identifier.read_value(der::OBJECT_IDENTIFIER, &oid) ||
        !der::oid_equals(oid, OID_RSA_ENCRYPTION) ||
        !outer.read_value(der::BIT_STRING, &key_bits) || key_bits.empty() || key_bits[0] != 0) {
        return std::nullopt;
    }
    der::Reader key(key_bits.subspan(1));
    if (!key.read(der::SEQUENCE, &rsa) || !rsa.read_value(der::INTEGER, &n) ||
        !rsa.read_value(der::INTEGER, &e) || !minimal_positive(n) || !minimal_positive(e)) {
        return std::nullopt;
    }

    const std::size_t integers =
        header_size(n.size()) + n.size() + header_size(e.size()) + e.size();
    const std::size_t bit_string = 1 + header_size(integers) + integers;
    constexpr std::size_t algorithm = 2 + sizeof OID_RSA_ENCRYPTION + 2;  // OID, NULL
    const std::size_t body = 2 + algorithm + header_size(bit_string) + bit_string;
    std::vector<std::uint8_t> expected;
    expected.reserve(header_size(body) + body);
    put_header(&expected, der::SEQUENCE, body);
    put_header(&expected, der::SEQUENCE, algorithm);
    put_header(&expected, der::OBJECT_IDENTIFIER, sizeof OID_RSA_ENCRYPTION);
    expected.insert(expected.end(), std::begin(OID_RSA_ENCRYPTION), std::end(OID_RSA_ENCRYPTION));
    expected.push_back(0x05);  // NULL
    expected.push_back(0x00);
    put_header(&expected, der::BIT_STRING, bit_string);
    expected.push_back(0x00);  // no unused bits
    put_header(&expected, der::SEQUENCE, integers);
    put_header(&expected, der::INTEGER, n.size());
    expected.insert(expected.end(), n.begin(), n.end());
    put_header(&expected, der::INTEGER, e.size());
    expected.insert(expected.end(), e.begin(), e.end());
    if (!std::ranges::equal(expected, spki)) return std::nullopt;
    return RsaPublicParts{without_sign_byte(n), without_sign_byte(e)};
}

PublicKey load_public_key(Bytes spki)
{
    PublicKey key(nullptr, &EVP_PKEY_free);
    if (const auto parts = canonical_rsa_public_key(spki)) key = from_parts(*parts);
    if (!key && spki.size() <= std::size_t(LONG_MAX)) {
        const unsigned char* p = spki.data();
        key.reset(d2i_PUBKEY(nullptr, &p, long(spki.size())));
    }
    ERR_clear_error();
    return key;
}

}  // namespace verification
