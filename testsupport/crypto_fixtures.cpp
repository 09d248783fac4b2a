// Keys, certificates and CMS SignedData for the fixtures, written byte by byte with the DER
// writer; OpenSSL makes the keys and the signatures.

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "fixture_builder.h"
#include "openssl_support.h"
#include "test_keys.h"

namespace fixtures {

namespace {

namespace oids {
// Dotted object identifiers, each written out by der::oid wherever the structures below need one.
constexpr const char* RSA_ENCRYPTION = "1.2.840.113549.1.1.1";
constexpr const char* SHA256_WITH_RSA = "1.2.840.113549.1.1.11";
constexpr const char* RSASSA_PSS = "1.2.840.113549.1.1.10";
constexpr const char* MGF1 = "1.2.840.113549.1.1.8";
constexpr const char* ECDSA_WITH_SHA256 = "1.2.840.10045.4.3.2";
constexpr const char* SHA256 = "2.16.840.1.101.3.4.2.1";
constexpr const char* SHA512 = "2.16.840.1.101.3.4.2.3";
constexpr const char* DATA = "1.2.840.113549.1.7.1";
constexpr const char* SIGNED_DATA = "1.2.840.113549.1.7.2";
constexpr const char* CONTENT_TYPE = "1.2.840.113549.1.9.3";
constexpr const char* MESSAGE_DIGEST = "1.2.840.113549.1.9.4";
constexpr const char* SIGNING_TIME = "1.2.840.113549.1.9.5";
constexpr const char* COUNTRY = "2.5.4.6";
constexpr const char* ORGANIZATION = "2.5.4.10";
constexpr const char* COMMON_NAME = "2.5.4.3";
constexpr const char* BASIC_CONSTRAINTS = "2.5.29.19";
constexpr const char* KEY_USAGE = "2.5.29.15";
}  // namespace oids

using support::digest;
using support::fail;

using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Builds an AlgorithmIdentifier. The RSA and digest identifiers here carry an explicit NULL
// parameter, while ECDSA-with-SHA256 is written with none.
Bytes algorithm(const char* oid, bool null_parameters)
{
    return null_parameters ? der::sequence({der::oid(oid), der::null()})
                           : der::sequence({der::oid(oid)});
}

// A Name with three relative distinguished names, each a SET holding one type-value pair, in a
// fixed order: country, organization, common name. The country is a PrintableString and the other
// two are UTF8String, so certificate issuers and CMS signer identifiers built from the same Name
// produce identical bytes.
Bytes name_der(const Name& name)
{
    auto rdn = [](const char* oid, const Bytes& value) {
        return der::set({der::sequence({der::oid(oid), value})});
    };
    return der::sequence({
        rdn(oids::COUNTRY, der::printable_string(name.country)),
        rdn(oids::ORGANIZATION, der::utf8_string(name.organization)),
        rdn(oids::COMMON_NAME, der::utf8_string(name.common_name)),
    });
}

// The function-local static is set on the first call, so every later call returns the same instant
// and certificates derived from it keep a validity window fixed for the whole process.
std::chrono::sys_seconds process_start()
{
    static const auto start =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    return start;
}

}  // namespace

// Hashes and signs `data` in one step. Only RsaPkcs1Sha512 uses SHA-512, and every other scheme,
// ECDSA included, uses SHA-256, matching the digest algorithm that make_cms declares.
Bytes sign(const Key& key, SignatureScheme scheme, std::span<const std::uint8_t> data)
{
    const EVP_MD* md = scheme == SignatureScheme::RsaPkcs1Sha512 ? EVP_sha512() : EVP_sha256();
    MdCtx ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_PKEY_CTX* pctx = nullptr;
    // `pctx` is filled in by the init call and belongs to `ctx`, so it is not freed separately and
    // stays usable only while `ctx` lives.
    if (!ctx || EVP_DigestSignInit(ctx.get(), &pctx, md, nullptr, key.get()) != 1) {
        fail("sign init");
    }
    if (scheme == SignatureScheme::RsaPss) {
        // Salt length 32 and MGF1 with SHA-256 must match the RSASSA-PSS parameters that make_cms
        // writes, or a verifier reading those parameters would reject the signature.
        if (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1 ||
            EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, 32) != 1 ||
            EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, EVP_sha256()) != 1) {
            fail("PSS parameters");
        }
    }
    std::size_t length = 0;
    // The first call with a null buffer only reports the maximum signature size, and the second
    // call writes the signature.
    if (EVP_DigestSign(ctx.get(), nullptr, &length, data.data(), data.size()) != 1) {
        fail("sign size");
    }
    Bytes out(length);
    if (EVP_DigestSign(ctx.get(), out.data(), &length, data.data(), data.size()) != 1) {
        fail("sign");
    }
    // An ECDSA signature's DER length varies with its values and can be shorter than the maximum
    // reported, so the buffer is trimmed to the length actually written.
    out.resize(length);
    return out;
}

// ---- keys ----

Key::Key(evp_pkey_st* owned) : pkey_(owned, &EVP_PKEY_free) {}

bool Key::is_rsa() const
{
    return EVP_PKEY_get_base_id(pkey_.get()) == EVP_PKEY_RSA;
}

// The key is encoded as a SubjectPublicKeyInfo in two passes: the first pass only measures, the
// second writes. `p` is a copy because i2d_PUBKEY advances the pointer it is given.
Bytes Key::public_key_der() const
{
    const int length = i2d_PUBKEY(pkey_.get(), nullptr);
    if (length <= 0) fail("public key encoding");
    Bytes out(static_cast<std::size_t>(length));
    unsigned char* p = out.data();
    i2d_PUBKEY(pkey_.get(), &p);
    return out;
}

Key generate_rsa_key(int bits)
{
    // A failed generation throws through `fail`, so a returned Key always owns a key.
    EVP_PKEY* pkey = EVP_RSA_gen(static_cast<unsigned int>(bits));
    if (pkey == nullptr) fail("RSA key generation");
    return Key(pkey);
}

Key generate_ec_key()
{
    // An EC key on the P-256 curve, which pairs with the SHA-256 ECDSA identifier used for EC
    // signers.
    EVP_PKEY* pkey = EVP_EC_gen("P-256");
    if (pkey == nullptr) fail("EC key generation");
    return Key(pkey);
}

namespace {
Key load_test_key(const char* pem)
{
    // A length of -1 makes the memory BIO read up to the terminating NUL, so `pem` must be
    // NUL-terminated.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem, -1), &BIO_free);
    if (!bio) fail("test key buffer");
    // The key is read with no password callback, so it must be stored unencrypted.
    EVP_PKEY* pkey = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
    if (pkey == nullptr) fail("test key");
    return Key(pkey);
}
}  // namespace

const Key& producer_key()
{
    // Loaded once on first use and then shared by every caller, so each certificate and signature
    // made with the producer key uses the same key.
    static const Key key = load_test_key(test_keys::PRODUCER_RSA_3072);
    return key;
}

const Key& other_rsa_key()
{
    static const Key key = load_test_key(test_keys::OTHER_RSA_2048);
    return key;
}

const Key& ec_key()
{
    static const Key key = load_test_key(test_keys::EC_P256);
    return key;
}

// ---- certificates ----

std::chrono::sys_seconds utc(int year, unsigned month, unsigned day, int hour, int minute,
                             int second)
{
    using namespace std::chrono;
    // The calendar date is converted to days since the epoch and the time of day is added on top;
    // the fields are not range-checked here.
    return sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} +
           hours{hour} + minutes{minute} + seconds{second};
}

std::string Certificate::pem() const
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    // The DER bytes are written as a CERTIFICATE block with an empty header.
    if (!bio || PEM_write_bio(bio.get(), "CERTIFICATE", "", der.data(),
                              static_cast<long>(der.size())) <= 0) {
        fail("PEM encoding");
    }
    char* data = nullptr;
    // The returned pointer refers into the BIO's own buffer, so it is copied into the string
    // before the BIO is freed at the end of scope.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

// Without an issuer key the certificate is self-signed and the issuer name defaults to the
// subject. The same `signature_algorithm` bytes go both inside the signed part and after it, as a
// verifier compares the two.
Certificate make_certificate(const Key& subject_key, const CertificateOptions& options)
{
    const Key& signer = options.issuer_key != nullptr ? *options.issuer_key : subject_key;
    const Bytes signature_algorithm = signer.is_rsa() ? algorithm(oids::SHA256_WITH_RSA, true)
                                                      : algorithm(oids::ECDSA_WITH_SHA256, false);
    Certificate cert;
    cert.issuer_name_der = name_der(options.issuer.value_or(options.subject));
    cert.serial_der = der::integer(options.serial);

    // keyUsage: digitalSignature and nonRepudiation (the two top bits, six unused).
    const Bytes key_usage = der::tlv(der::BIT_STRING, {0x06, 0xC0});
    // Both extensions are marked critical. basicConstraints is an empty SEQUENCE, so cA takes its
    // default of false.
    const Bytes extensions = der::sequence({
        der::sequence({der::oid(oids::BASIC_CONSTRAINTS), der::boolean(true),
                       der::octet_string(der::sequence({}))}),
        der::sequence(
            {der::oid(oids::KEY_USAGE), der::boolean(true), der::octet_string(key_usage)}),
    });

    //   TBSCertificate ::= SEQUENCE { version [0], serialNumber, signature, issuer, validity,
    //                                 subject, subjectPublicKeyInfo, extensions [3] }
    const Bytes tbs = der::sequence({
        der::tlv(der::context(0), der::integer(2)),
        cert.serial_der,
        signature_algorithm,
        cert.issuer_name_der,
        der::sequence(
            {der::time(options.not_before, options.time_form),
             options.raw_not_after.value_or(der::time(options.not_after, options.time_form))}),
        name_der(options.subject),
        options.raw_public_key.value_or(subject_key.public_key_der()),
        der::tlv(der::context(3), extensions),
    });
    // Chosen from the signer's key type, matching `signature_algorithm` above: RSA signers use
    // PKCS#1 v1.5 with SHA-256, and EC signers use ECDSA.
    const SignatureScheme scheme =
        signer.is_rsa() ? SignatureScheme::RsaPkcs1Sha256 : SignatureScheme::Ecdsa;
    cert.der =
        der::sequence({tbs, signature_algorithm, der::bit_string(sign(signer, scheme, tbs))});
    return cert;
}

namespace {

// What tells the fixed certificates apart. Each is self-signed, with the fields not named
// here left as CertificateOptions has them.
struct FixedCertificate
{
    // A pointer to a key getter rather than a key, so the key is loaded only when
    // make_fixed_certificate calls it.
    const Key& (*key)();
    std::uint64_t serial;
    std::chrono::sys_seconds not_before;
    std::chrono::sys_seconds not_after;
    TimeForm time_form = TimeForm::Auto;
    Name subject = {};
};

// The issuer key and issuer name are left unset, so make_certificate signs each fixed certificate
// with its own key under its own subject.
Certificate make_fixed_certificate(const FixedCertificate& fixed)
{
    CertificateOptions options;
    options.subject = fixed.subject;
    options.serial = fixed.serial;
    options.not_before = fixed.not_before;
    options.not_after = fixed.not_after;
    options.time_form = fixed.time_form;
    return make_certificate(fixed.key(), options);
}

// The validity of the certificates that are currently valid.
std::chrono::sys_seconds valid_from()
{
    // The start of the validity window shared by the certificates meant to be valid now.
    return utc(2024, 1, 1);
}
// The end of that window, the last second of a far-off year, so the certificate stays valid for
// any run of the tests.
std::chrono::sys_seconds valid_to()
{
    return utc(2049, 12, 31, 23, 59, 59);
}

// The country stays as Name leaves it, so this name differs from the producer's in organization
// and common name.
Name other_issuer_name()
{
    Name name;
    name.organization = "Nieznany Wystawca S.A.";
    name.common_name = "Nieznany Wystawca - podpis";
    return name;
}

Name ec_name()
{
    Name name;
    name.common_name = "Vermiko - klucz EC";
    return name;
}

}  // namespace

const Certificate& producer_certificate()
{
    // Built once on first use, so every caller, including fixtures that embed it in CMS, sees the
    // same bytes.
    static const Certificate cert =
        make_fixed_certificate({producer_key, 0x2024010101, valid_from(), valid_to()});
    return cert;
}

const Certificate& producer_certificate_reissued()
{
    // Same producer key under a new serial and a later window, with its times forced into
    // GeneralizedTime form.
    static const Certificate cert =
        make_fixed_certificate({producer_key, 0x2025060102, utc(2025, 6, 1),
                                utc(2055, 5, 31, 23, 59, 59), TimeForm::Generalized});
    return cert;
}

const Certificate& producer_certificate_expired()
{
    // Same key as the producer certificate, but its window ends before valid_from, so a verifier
    // must see it as expired.
    static const Certificate cert = make_fixed_certificate(
        {producer_key, 0x2020010103, utc(2020, 1, 1), utc(2023, 12, 31, 23, 59, 59)});
    return cert;
}

const Certificate& producer_certificate_not_yet_valid()
{
    // The window starts a day after the first call to process_start and lasts about three years,
    // so the certificate stays not yet valid for a whole test run, whatever day it runs.
    static const Certificate cert =
        make_fixed_certificate({producer_key, 0x2099010104, process_start() + std::chrono::days{1},
                                process_start() + std::chrono::days{3 * 365}});
    return cert;
}

const Certificate& other_issuer_certificate()
{
    // Signed with a different RSA key and issued under a different name, so it chains to nothing
    // in the producer's trust file.
    static const Certificate cert = make_fixed_certificate(
        {other_rsa_key, 0x77, valid_from(), valid_to(), TimeForm::Auto, other_issuer_name()});
    return cert;
}

const Certificate& other_issuer_certificate_expired()
{
    static const Certificate cert =
        make_fixed_certificate({other_rsa_key, 0x78, utc(2019, 1, 1), utc(2022, 12, 31, 23, 59, 59),
                                TimeForm::Auto, other_issuer_name()});
    return cert;
}

const Certificate& ec_certificate()
{
    // The only fixed certificate with an EC key, so it is also the only one make_certificate signs
    // with ECDSA.
    static const Certificate cert =
        make_fixed_certificate({ec_key, 0xEC, valid_from(), valid_to(), TimeForm::Auto, ec_name()});
    return cert;
}

// ---- CMS ----

std::chrono::sys_seconds default_signing_time()
{
    // The signing time used unless a test sets its own.
    return utc(2025, 1, 31, 13, 25, 1);
}

// Builds a detached ContentInfo holding SignedData over `content`. With no key given it signs with
// the producer key, and with no certificates it uses the producer certificate. The signer
// identifier always comes from the first certificate, whatever key actually signs.
Bytes make_cms(std::span<const std::uint8_t> content, const CmsOptions& options)
{
    const Key& key = options.key != nullptr ? *options.key : producer_key();
    std::vector<Certificate> certificates = options.certificates;
    if (certificates.empty()) certificates.push_back(producer_certificate());
    const Certificate& signer = certificates.front();

    // The same choice sign() makes, so the declared digest algorithm and the digest actually
    // signed always agree.
    const bool sha512 = options.scheme == SignatureScheme::RsaPkcs1Sha512;
    const Bytes digest_algorithm = algorithm(sha512 ? oids::SHA512 : oids::SHA256, true);
    Bytes signature_algorithm;
    switch (options.scheme) {
        case SignatureScheme::RsaPkcs1Sha256:
        case SignatureScheme::RsaPkcs1Sha512:
            signature_algorithm = algorithm(oids::RSA_ENCRYPTION, true);
            break;
        case SignatureScheme::RsaPss: {
            //   RSASSA-PSS-params ::= SEQUENCE { hashAlgorithm [0], maskGenAlgorithm [1],
            //                                    saltLength [2] }
            const Bytes params = der::sequence({
                der::tlv(der::context(0), algorithm(oids::SHA256, true)),
                der::tlv(der::context(1),
                         der::sequence({der::oid(oids::MGF1), algorithm(oids::SHA256, true)})),
                der::tlv(der::context(2), der::integer(32)),
            });
            signature_algorithm = der::sequence({der::oid(oids::RSASSA_PSS), params});
            break;
        }
        case SignatureScheme::Ecdsa:
            signature_algorithm = algorithm(oids::ECDSA_WITH_SHA256, false);
            break;
    }

    // Signed attributes, each an Attribute ::= SEQUENCE { attrType, attrValues SET OF }.
    std::vector<Bytes> attributes;
    // Each signed attribute is added only when its option is on, so tests can leave any of them
    // out.
    if (options.content_type_attribute) {
        attributes.push_back(
            der::sequence({der::oid(oids::CONTENT_TYPE), der::set({der::oid(oids::DATA)})}));
    }
    if (options.signing_time) {
        attributes.push_back(der::sequence(
            {der::oid(oids::SIGNING_TIME),
             der::set({der::time(*options.signing_time, options.signing_time_form)})}));
    }
    // The digest is computed even when the attribute is left out, and always over `content` with
    // the scheme's hash.
    const Bytes message_digest = digest(sha512 ? EVP_sha512() : EVP_sha256(), content);
    if (options.message_digest_attribute) {
        attributes.push_back(der::sequence(
            {der::oid(oids::MESSAGE_DIGEST), der::set({der::octet_string(message_digest)})}));
    }
    // DER requires the SET OF elements in ascending byte order, so attributes are sorted before
    // any deliberate reordering.
    attributes = der::sorted(attributes);
    // Reverse-iterator rotation by one moves the last element to the front. For example,
    // [contentType, signingTime, messageDigest] becomes [messageDigest, contentType, signingTime].
    if (!options.der_attribute_order && options.message_digest_attribute) {
        // The longest attribute, messageDigest, sorts last in DER; put it first instead.
        std::rotate(attributes.rbegin(), attributes.rbegin() + 1, attributes.rend());
    }
    // Extra attributes go after the sorted ones without re-sorting, so their order is exactly as
    // the test gave it.
    for (const Bytes& extra : options.extra_attributes) attributes.push_back(extra);

    const Bytes attributes_content = der::concat(attributes);
    Bytes signature;
    // CMS stores the attributes under an implicit [0] tag but signs them under a SET tag. Both use
    // the same `attributes_content`, so an unsorted order is what gets signed.
    if (options.signed_attributes) {
        // Signed over the attributes under the SET tag, as written (not re-sorted).
        signature = sign(key, options.scheme, der::tlv(der::SET, attributes_content));
    } else {
        signature = sign(key, options.scheme, content);
    }
    // Flips the lowest bit of the middle byte. For a 384-byte signature that is byte 192, leaving
    // the length and structure intact so only the check of the signature value fails.
    if (options.corrupt_signature && !signature.empty()) signature[signature.size() / 2] ^= 0x01;

    // Indefinite-length mode affects only the structures built through `wrap`. The
    // digest-algorithm SET, the attributes and the octet strings stay definite.
    auto wrap = [&options](std::uint8_t tag, const Bytes& contents) {
        return options.indefinite_lengths ? der::indefinite(tag, contents)
                                          : der::tlv(tag, contents);
    };

    //   SignerInfo ::= SEQUENCE { version, sid, digestAlgorithm, signedAttrs [0] IMPLICIT,
    //                             signatureAlgorithm, signature }
    std::vector<Bytes> signer_info{
        der::integer(1),
        wrap(der::SEQUENCE, der::concat({signer.issuer_name_der, signer.serial_der})),
        digest_algorithm,
    };
    if (options.signed_attributes) {
        signer_info.push_back(der::tlv(der::context(0), attributes_content));
    }
    signer_info.push_back(signature_algorithm);
    signer_info.push_back(der::octet_string(signature));

    std::vector<Bytes> signed_data{
        der::integer(1), der::set({digest_algorithm}),
        wrap(der::SEQUENCE, der::oid(oids::DATA)),  // detached: no eContent
    };
    // With `certificates_field` off the [0] field is absent. With `empty_certificates` on it is
    // present but empty.
    if (options.certificates_field) {
        std::vector<Bytes> encoded;
        if (!options.empty_certificates) {
            for (const Certificate& cert : certificates) encoded.push_back(cert.der);
        }
        signed_data.push_back(wrap(der::context(0), der::concat(encoded)));
    }
    // An empty SignerInfos SET stands for SignedData with no signer at all.
    signed_data.push_back(wrap(der::SET, options.empty_signer_infos
                                             ? Bytes{}
                                             : wrap(der::SEQUENCE, der::concat(signer_info))));

    //   ContentInfo ::= SEQUENCE { contentType, content [0] EXPLICIT }
    return wrap(
        der::SEQUENCE,
        der::concat({der::oid(options.content_type_oid.value_or(oids::SIGNED_DATA)),
                     wrap(der::context(0), wrap(der::SEQUENCE, der::concat(signed_data)))}));
}

// Each byte becomes two digits, high nibble first. For example, 0xAB gives "ab", or "AB" when
// `upper` is set.
std::string to_hex(std::span<const std::uint8_t> bytes, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

}  // namespace fixtures
