#pragma once
// The configurable layer under fixtures.h: keys, X.509 certificates, CMS SignedData and signed
// (optionally encrypted) PDF files, each with the knobs that the tests turn.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "der_writer.h"

struct evp_pkey_st;  // OpenSSL's EVP_PKEY

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;
using der::TimeForm;

// ---- keys ----

class Key
{
public:
    Key() = default;
    explicit Key(evp_pkey_st* owned);  // takes ownership

    evp_pkey_st* get() const { return pkey_.get(); }
    bool is_rsa() const;
    // The DER SubjectPublicKeyInfo.
    Bytes public_key_der() const;

private:
    std::shared_ptr<evp_pkey_st> pkey_;
};

Key generate_rsa_key(int bits);
Key generate_ec_key();  // P-256

// Made once per process on first use, then shared (thread-safe).
const Key& producer_key();   // 3072-bit RSA
const Key& other_rsa_key();  // 2048-bit RSA, an unknown issuer's key
const Key& ec_key();         // P-256

// ---- certificates ----

struct Name
{
    std::string country = "PL";
    std::string organization = "Vermiko Sp. z o.o.";
    std::string common_name = "Vermiko - podpis dokumentow";
};

struct CertificateOptions
{
    Name subject;
    std::optional<Name> issuer;       // empty: self-signed (issuer = subject)
    const Key* issuer_key = nullptr;  // empty: signed by the subject's own key
    std::uint64_t serial = 1;
    std::chrono::sys_seconds not_before{};
    std::chrono::sys_seconds not_after{};
    TimeForm time_form = TimeForm::Auto;
    std::optional<Bytes> raw_not_after;   // replaces the encoded notAfter as given (bad times)
    std::optional<Bytes> raw_public_key;  // replaces the subjectPublicKeyInfo as given
};

struct Certificate
{
    Bytes der;
    Bytes issuer_name_der;  // for IssuerAndSerialNumber
    Bytes serial_der;       // the INTEGER element
    std::string pem() const;
};

Certificate make_certificate(const Key& subject_key, const CertificateOptions& options);

std::chrono::sys_seconds utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0,
                             int second = 0);

// The producer's certificate of the fixtures: producer_key(), 2024-01-01 to 2049-12-31 23:59:59.
const Certificate& producer_certificate();
// The same key re-issued: new serial number, new validity period, GeneralizedTime form.
const Certificate& producer_certificate_reissued();
const Certificate& producer_certificate_expired();        // 2020-01-01 to 2023-12-31
const Certificate& producer_certificate_not_yet_valid();  // from tomorrow on (process start)
const Certificate& other_issuer_certificate();            // other_rsa_key(), currently valid
const Certificate& other_issuer_certificate_expired();    // other_rsa_key(), expired
const Certificate& ec_certificate();                      // ec_key(), currently valid

// ---- CMS ----

enum class SignatureScheme {
    RsaPkcs1Sha256,  // the producer's: RSASSA-PKCS1-v1_5 with SHA-256
    RsaPkcs1Sha512,  // SHA-512 declared, SHA-512 messageDigest, PKCS#1 v1.5 over SHA-512
    RsaPss,          // RSASSA-PSS with SHA-256, salt of 32 bytes
    Ecdsa,           // ECDSA with SHA-256 (needs an EC key)
};

// A signature of `data` under `key` (PKCS#1 v1.5 or PSS as `scheme` says).
Bytes sign(const Key& key, SignatureScheme scheme, std::span<const std::uint8_t> data);

struct CmsOptions
{
    const Key* key = nullptr;  // empty: producer_key()
    // The certificates field in this order (the first is taken as the signer's);
    // empty: the producer's certificate.
    std::vector<Certificate> certificates;
    bool certificates_field = true;   // false: no certificates field at all
    bool empty_certificates = false;  // a certificates field with no element
    SignatureScheme scheme = SignatureScheme::RsaPkcs1Sha256;
    bool signed_attributes = true;  // false: signature directly over the content's digest
    bool content_type_attribute = true;
    bool message_digest_attribute = true;
    std::optional<std::chrono::sys_seconds> signing_time;  // empty: no signingTime attribute
    TimeForm signing_time_form = TimeForm::Auto;
    bool der_attribute_order = true;      // false: messageDigest first, out of DER order
    std::vector<Bytes> extra_attributes;  // appended to the signed attributes as given
    bool indefinite_lengths = false;      // BER indefinite lengths for the outer structures
    bool empty_signer_infos = false;
    bool corrupt_signature = false;               // one bit of the signature value flipped
    std::optional<std::string> content_type_oid;  // replaces id-signedData in ContentInfo
};

// A detached CMS SignedData over `content` (the bytes of the signed spans, concatenated).
Bytes make_cms(std::span<const std::uint8_t> content, const CmsOptions& options);

std::chrono::sys_seconds default_signing_time();  // 2025-01-31 13:25:01 UTC

// ---- PDF ----

enum class HexLayout {
    Compact,     // one run of hex digits
    LineBreaks,  // a line feed after every 64 digits
    CrLfTabs,    // CR LF after every 64 digits and a tab after every 16
};

struct PdfOptions
{
    std::vector<std::string> lines = {
        "Vermiko Sp. z o.o.",
        "Swiadectwo jakosci nr VK-20250131-142501",
        "Partia: 2025/01/0142, ilosc: 1000 kg",
        "Dokument podpisany elektronicznie przez producenta.",
    };
    std::string title = "Swiadectwo jakosci VK-20250131-142501";
    std::optional<std::string> user_password;  // set: AES-256 (/V 5 /R 6) encryption
    std::string owner_password = "vermiko-wlasciciel";
    bool sign = true;
    CmsOptions cms;
    std::optional<Bytes> signature_value;  // used as is instead of signing (must fit)
    std::size_t contents_capacity = 8192;  // bytes reserved for the signature value
    bool zero_padding = true;              // false: the hex string holds the value alone
    HexLayout hex_layout = HexLayout::Compact;
    bool upper_case_hex = false;
    // Raw objects (dictionary text, or a dictionary followed by a stream) written unencrypted
    // before and after the signature dictionary, for decoys and odd "/Encrypt" bytes.
    std::vector<std::string> objects_before_signature;
    std::vector<std::string> objects_after_signature;
    // Changes the /ByteRange numbers (given those that cover the whole file but the hex
    // string, and the file's length); the signature is then made over the changed spans, each
    // cut to the file. The numbers must fit in 36 characters.
    std::function<std::array<std::uint64_t, 4>(const std::array<std::uint64_t, 4>&, std::size_t)>
        byte_range_override;
};

struct SignedPdf
{
    Bytes bytes;
    std::array<std::uint64_t, 4> byte_range{};  // as written in /ByteRange
    std::size_t byte_range_begin = 0;           // offset of "/ByteRange"
    std::size_t hex_begin = 0;                  // offset of the "<" of /Contents
    std::size_t hex_end = 0;                    // one past its ">"
    Bytes signature_value;                      // the CMS written into /Contents

    // What an incremental update needs to continue the document.
    struct Continuation
    {
        Bytes file_key;  // empty when not encrypted
        int next_object = 0;
        std::size_t startxref = 0;
        std::string trailer_entries;  // /Root, /Info, /Encrypt, /ID
        int content_object = 0;       // the page's content stream
    } continuation;
};

SignedPdf make_pdf(const PdfOptions& options);

// Appends an incremental update (a new content stream for the page, a cross-reference
// section, a trailer with /Prev, "%%EOF") that shows `lines` instead of the signed text.
Bytes append_incremental_update(const SignedPdf& pdf, const std::vector<std::string>& lines);

// The password of the encrypted samples.
inline constexpr const char* USER_PASSWORD = "Vermiko-2025";

std::string to_hex(std::span<const std::uint8_t> bytes, bool upper = false);

}  // namespace fixtures
