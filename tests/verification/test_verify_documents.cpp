// The verifier on real signed PDF files written to disk: the producer's documents and their
// variations, every error exit a file can reach, validity boundaries, byte surgery after
// signing, and the demo samples. Each case asserts the whole record.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "demo.h"
#include "fixture_builder.h"
#include "fixtures.h"
#include "temp_dir.h"
#include "weryfikacja_bez_hasla.h"

using namespace fixtures;
using std::chrono::sys_seconds;

// Readable failures: gtest prints the record field by field.
static void PrintTo(const VerificationResult& r, std::ostream* os)
{
    // Maps an optional finding to "true", "false" or "empty", so a finding that was never computed
    // is told apart from one computed as false.
    auto b = [](const std::optional<bool>& v) { return v ? (*v ? "true" : "false") : "empty"; };
    *os << "{present=" << r.signature_present << " valid=" << b(r.signature_cryptographically_valid)
        << " intact=" << b(r.content_intact) << " matches=" << b(r.certificate_matches_producer)
        << " current=" << b(r.certificate_currently_valid) << " encrypted=" << b(r.is_encrypted)
        << " covers=" << b(r.signature_covers_file) << " hash=\"" << r.hash_algorithm
        << "\" mech=\"" << r.sig_mechanism
        << "\" bits=" << (r.key_size_bits ? std::to_string(*r.key_size_bits) : "empty") << " time="
        << (r.signing_time ? std::to_string(r.signing_time->time_since_epoch().count()) : "empty")
        << " error=\"" << r.error << "\"}";
}

namespace {

// Compared in full, not as a prefix. It is expected both when no signature exists and when only
// one of /ByteRange or a hex /Contents string can be found.
constexpr std::string_view NOT_FOUND =
    "Nie znaleziono struktury podpisu (/ByteRange, /Contents) w dokumencie.";
// Only the start of the message: the system's description follows it, so cases using it pass
// prefix_only.
constexpr std::string_view READ_ERROR = "Nie udało się odczytać pliku: ";
// Also a prefix, followed by a description of the bad hex, so it is compared with prefix_only.
constexpr std::string_view HEX_ERROR = "Nieprawidłowy format /Contents (nie jest poprawnym hex): ";
// Compared whole: no description is appended to this message.
constexpr std::string_view NO_SIGNER = "Struktura CMS nie zawiera informacji o podpisującym.";
// Compared whole. It is expected both when the certificates field is absent and when it is present
// but empty.
constexpr std::string_view NO_CERTIFICATE = "Struktura CMS nie zawiera certyfikatu podpisującego.";
// Compared whole. It is expected both for a missing messageDigest attribute and for a missing
// signedAttrs set.
constexpr std::string_view NO_DIGEST =
    "Brak atrybutu messageDigest w podpisie - nietypowa struktura, wymaga ręcznej analizy.";
// A prefix: the DER reader's or verifier's own message follows, so every case using it passes
// prefix_only.
constexpr std::string_view CMS_ERROR = "Błąd parsowania/weryfikacji struktury CMS: ";

// What the producer's encrypted document gives: every finding true.
VerificationResult genuine_record()
{
    // Variant cases copy this record and change only the fields they predict will differ, so every
    // field they leave alone must come out exactly as set here.
    VerificationResult r;
    r.signature_present = true;
    r.signature_cryptographically_valid = true;
    r.content_intact = true;
    r.certificate_matches_producer = true;
    r.certificate_currently_valid = true;
    r.is_encrypted = true;
    r.signature_covers_file = true;
    r.hash_algorithm = "SHA-256";
    r.sig_mechanism = "RSA";
    // Matches the producer key's size. Cases signing with the other RSA key change it to 2048.
    r.key_size_bits = 3072;
    r.signing_time = default_signing_time();
    return r;
}

// A record that stopped with `error` after the signature was located and the spans hashed.
VerificationResult located_record(std::string_view error, bool encrypted = true)
{
    // signature_present and signature_covers_file are true, but the cryptographic, content and
    // certificate findings stay empty optionals. This shows the verifier stopped before computing
    // them.
    VerificationResult r;
    r.signature_present = true;
    // Defaults to true because producer_options sets a user password, so documents built from them
    // are encrypted.
    r.is_encrypted = encrypted;
    r.signature_covers_file = true;
    r.error = std::string(error);
    return r;
}

PdfOptions producer_options()
{
    // Encrypted, with the fixed signing time, so that a document built from these options verifies
    // to exactly genuine_record().
    PdfOptions options;
    options.user_password = USER_PASSWORD;
    options.cms.signing_time = default_signing_time();
    return options;
}

std::string stream_object(const std::string& data)
{
    // /Length is the byte count of data, so the stream body is exactly data. This lets text such
    // as /Encrypt sit inside stream contents rather than in a dictionary.
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

Bytes replaced(Bytes bytes, std::size_t at, std::string_view with)
{
    // Overwrites in place without changing the size, so offsets such as hex_begin and byte_range
    // stay valid. The caller must keep at + with.size() within the file.
    std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

Bytes appended(Bytes bytes, std::string_view tail)
{
    // Grows the file past the end of the second signed span, which is what the covers-file finding
    // looks at.
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// Each test gets a fresh temporary directory holding the producer certificate under trust/. Every
// verify() call writes its own file there.
class VerifyDocumentsTest : public ::testing::Test
{
protected:
    // Cases in TrustedCertificateFileForms remove and rewrite this file, so each case sees only
    // the trust file it sets up.
    void SetUp() override { install_producer_certificate(dir.path()); }

    std::filesystem::path trust() const { return dir / "trust" / "vermiko.crt"; }

    VerificationResult verify(const Bytes& document, std::optional<sys_seconds> now = {})
    {
        // The counter makes each written file unique: the first call writes
        // VK_20250131_142510.pdf, the next ...142511.pdf. No case can read another case's file.
        const auto path = dir / ("VK_20250131_1425" + std::to_string(10 + files++) + ".pdf");
        write_file(path, document);
        // Passing a clock makes certificate_currently_valid deterministic at a chosen instant.
        // Without one, the verifier uses its own default clock.
        return now ? verify_signature_without_password(path, trust(), *now)
                   : verify_signature_without_password(path, trust());
    }

    // Error texts whose tail comes from the system or the DER reader are compared up to
    // `prefix`; the rest of the record must match exactly.
    static void expect_record(VerificationResult actual, const VerificationResult& expected,
                              bool prefix_only)
    {
        // actual is taken by value, so the error can be overwritten locally. The text must start
        // with the expected prefix and be strictly longer, and is then replaced so the comparison
        // below checks every other field exactly.
        if (prefix_only) {
            ASSERT_TRUE(actual.error.starts_with(expected.error)) << actual.error;
            EXPECT_GT(actual.error.size(), expected.error.size())
                << "no description after the prefix";
            actual.error = expected.error;
        }
        // Uses VerificationResult's equality, with PrintTo above giving a field-by-field dump on
        // failure.
        EXPECT_EQ(actual, expected);
    }

    // Removed at the end of each test, together with every written document.
    TempDir dir;
    // Incremented by every verify() call, so file names never repeat within a test.
    int files = 0;
};

// ---- documents that verify to findings ----

TEST_F(VerifyDocumentsTest, ProducerDocumentGivesAllFindingsTrue)
{
    // The fixed sample, not a freshly built document: it checks that the stored bytes still give
    // every finding true.
    const VerificationResult result = verify(sample(Sample::Genuine));
    EXPECT_EQ(result, genuine_record());
    // Asserted separately so that a failure names the key size and time directly, even if
    // genuine_record itself were changed.
    EXPECT_EQ(result.key_size_bits, 3072);
    EXPECT_EQ(result.signing_time, utc(2025, 1, 31, 13, 25, 1));
}

TEST_F(VerifyDocumentsTest, FindingsOfSignedDocumentVariants)
{
    // Each case mutates fresh producer options and then mutates genuine_record() into the
    // predicted record, so a case lists only the fields it expects to differ.
    const struct
    {
        const char* name;
        std::function<void(PdfOptions&)> configure;
        std::function<void(VerificationResult&)> expect;
    } cases[] = {
        {"unencrypted", [](PdfOptions& o) { o.user_password.reset(); },
         [](VerificationResult& r) { r.is_encrypted = false; }},
        {"certificate re-issued for the producer's key",
         [](PdfOptions& o) { o.cms.certificates = {producer_certificate_reissued()}; },
         [](VerificationResult&) {}},
        {"certificate for the producer's key issued by another authority",
         [](PdfOptions& o) {
             // Issued under other_rsa_key by a different issuer name, but certifying
             // producer_key(), which still signs the CMS.
             CertificateOptions issued;
             issued.issuer = Name{"PL", "Centrum Certyfikacji", "CC Root"};
             issued.issuer_key = &other_rsa_key();
             issued.serial = 0x4242;
             issued.not_before = utc(2024, 6, 1);
             issued.not_after = utc(2044, 6, 1);
             o.cms.certificates = {make_certificate(producer_key(), issued)};
         },
         [](VerificationResult&) {}},
        {"expired certificate",
         [](PdfOptions& o) { o.cms.certificates = {producer_certificate_expired()}; },
         [](VerificationResult& r) { r.certificate_currently_valid = false; }},
        {"certificate valid only from tomorrow",
         [](PdfOptions& o) { o.cms.certificates = {producer_certificate_not_yet_valid()}; },
         [](VerificationResult& r) { r.certificate_currently_valid = false; }},
        {"another issuer",
         [](PdfOptions& o) {
             // Signed with the other key under a matching certificate, so the signature stays
             // cryptographically valid. Only the producer match and key size change.
             o.cms.key = &other_rsa_key();
             o.cms.certificates = {other_issuer_certificate()};
         },
         [](VerificationResult& r) {
             r.certificate_matches_producer = false;
             r.key_size_bits = 2048;
         }},
        {"another issuer, expired",
         [](PdfOptions& o) {
             o.cms.key = &other_rsa_key();
             o.cms.certificates = {other_issuer_certificate_expired()};
         },
         [](VerificationResult& r) {
             r.certificate_matches_producer = false;
             r.certificate_currently_valid = false;
             r.key_size_bits = 2048;
         }},
        {"signature value altered", [](PdfOptions& o) { o.cms.corrupt_signature = true; },
         [](VerificationResult& r) { r.signature_cryptographically_valid = false; }},
        {"RSA-PSS", [](PdfOptions& o) { o.cms.scheme = SignatureScheme::RsaPss; },
         [](VerificationResult& r) {
             // The record still reports "SHA-256", and the mechanism is reported as RSA-PSS, while
             // cryptographic validity is expected false.
             r.signature_cryptographically_valid = false;
             r.sig_mechanism = "RSA-PSS";
         }},
        {"ECDSA under an EC key",
         [](PdfOptions& o) {
             o.cms.scheme = SignatureScheme::Ecdsa;
             // An EC key with its own certificate. key_size_bits is expected empty, with both
             // validity and producer match false.
             o.cms.key = &ec_key();
             o.cms.certificates = {ec_certificate()};
         },
         [](VerificationResult& r) {
             r.signature_cryptographically_valid = false;
             r.certificate_matches_producer = false;
             r.key_size_bits.reset();
         }},
        {"SHA-512 declared", [](PdfOptions& o) { o.cms.scheme = SignatureScheme::RsaPkcs1Sha512; },
         [](VerificationResult& r) {
             // hash_algorithm stays "SHA-256" in the expected record, while both the content and
             // cryptographic findings are expected false.
             r.content_intact = false;
             r.signature_cryptographically_valid = false;
         }},
        {"no signingTime", [](PdfOptions& o) { o.cms.signing_time.reset(); },
         [](VerificationResult& r) { r.signing_time.reset(); }},
        {"signingTime as GeneralizedTime",
         [](PdfOptions& o) {
             // A 2051 date falls outside UTCTime's two-digit year window, which ends at 2049, so
             // it is written as GeneralizedTime and must be read back exactly.
             o.cms.signing_time = utc(2051, 3, 4, 5, 6, 7);
             o.cms.signing_time_form = TimeForm::Generalized;
         },
         [](VerificationResult& r) { r.signing_time = utc(2051, 3, 4, 5, 6, 7); }},
        {"signingTime as UTCTime of 1999",
         [](PdfOptions& o) { o.cms.signing_time = utc(1999, 12, 31, 23, 59, 59); },
         [](VerificationResult& r) { r.signing_time = utc(1999, 12, 31, 23, 59, 59); }},
        {"signed attributes out of DER order",
         [](PdfOptions& o) { o.cms.der_attribute_order = false; }, [](VerificationResult&) {}},
        {"BER indefinite lengths", [](PdfOptions& o) { o.cms.indefinite_lengths = true; },
         [](VerificationResult&) {}},
        {"hex broken over lines", [](PdfOptions& o) { o.hex_layout = HexLayout::LineBreaks; },
         [](VerificationResult&) {}},
        {"hex with CR LF and tabs, upper case",
         [](PdfOptions& o) {
             o.hex_layout = HexLayout::CrLfTabs;
             o.upper_case_hex = true;
         },
         [](VerificationResult&) {}},
        {"signature value without zero padding", [](PdfOptions& o) { o.zero_padding = false; },
         [](VerificationResult&) {}},
        {"further certificates after the signer's",
         [](PdfOptions& o) {
             o.cms.certificates = {producer_certificate(), other_issuer_certificate()};
         },
         [](VerificationResult&) {}},
        {"another certificate first: it is taken as the signer's",
         [](PdfOptions& o) {
             // The verifier takes the first certificate as the signer's. The signature then fails
             // against the other key, and key size is reported as 2048.
             o.cms.certificates = {other_issuer_certificate(), producer_certificate()};
         },
         [](VerificationResult& r) {
             r.certificate_matches_producer = false;
             r.signature_cryptographically_valid = false;
             r.key_size_bits = 2048;
         }},
        {"malformed /ByteRange arrays before the signature are passed over",
         [](PdfOptions& o) {
             o.user_password.reset();
             // A negative number, five numbers and a decimal: each array is skipped, and the
             // well-formed array written later is found. The document is unencrypted so that only
             // these objects differ.
             o.objects_before_signature = {"<< /ByteRange [0 -1 2 3] >>",
                                           "<< /ByteRange [0 1 2 3 4] >>",
                                           "<< /ByteRange [0 1.5 2 3] >>"};
         },
         [](VerificationResult& r) { r.is_encrypted = false; }},
        {"a farther /Contents hex string is not taken",
         [](PdfOptions& o) {
             o.user_password.reset();
             // An extra hex /Contents after the signature must not replace the signature's own hex
             // string.
             o.objects_after_signature = {"<< /Contents <3082000a0102> >>"};
         },
         [](VerificationResult& r) { r.is_encrypted = false; }},
        {"/Encrypt inside a stream",
         [](PdfOptions& o) {
             o.user_password.reset();
             o.objects_before_signature = {stream_object("% see /Encrypt in the manual")};
         },
         [](VerificationResult&) {}},
        {"/Encrypt inside a string",
         [](PdfOptions& o) {
             o.user_password.reset();
             o.objects_before_signature = {"<< /Subject (about /Encrypt) >>"};
         },
         [](VerificationResult&) {}},
        {"/EncryptMetadata name",
         [](PdfOptions& o) {
             o.user_password.reset();
             o.objects_after_signature = {"<< /EncryptMetadata false >>"};
         },
         [](VerificationResult&) {}},
    };
    // Every iteration starts from fresh options and a fresh genuine record, so no case's changes
    // leak into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfOptions options = producer_options();
        c.configure(options);
        VerificationResult expected = genuine_record();
        c.expect(expected);
        // A new file is written per case, through the counter in verify().
        EXPECT_EQ(verify(make_pdf(options).bytes), expected);
    }
}

TEST_F(VerifyDocumentsTest, ReadySamplesGiveTheirFindings)
{
    // Builds a genuine record changed by one lambda, keeping each table entry to the fields that
    // differ.
    const auto with = [](std::function<void(VerificationResult&)> change) {
        VerificationResult r = genuine_record();
        change(r);
        return r;
    };
    const struct
    {
        Sample sample;
        VerificationResult expected;
    } cases[] = {
        {Sample::Genuine, genuine_record()},
        {Sample::GenuineUnencrypted, with([](auto& r) { r.is_encrypted = false; })},
        {Sample::Tampered, with([](auto& r) { r.content_intact = false; })},
        {Sample::OtherIssuer, with([](auto& r) {
             r.certificate_matches_producer = false;
             r.key_size_bits = 2048;
         })},
        {Sample::Expired, with([](auto& r) { r.certificate_currently_valid = false; })},
        {Sample::NotYetValid, with([](auto& r) { r.certificate_currently_valid = false; })},
        {Sample::OtherIssuerExpired, with([](auto& r) {
             r.certificate_matches_producer = false;
             r.certificate_currently_valid = false;
             r.key_size_bits = 2048;
         })},
        {Sample::BadSignature, with([](auto& r) { r.signature_cryptographically_valid = false; })},
        {Sample::NoSigningTime, with([](auto& r) { r.signing_time.reset(); })},
        {Sample::Appended, with([](auto& r) { r.signature_covers_file = false; })},
        {Sample::Unsigned,
         [] {
             // Default record: signature_present false, every finding empty and not encrypted.
             // Only the error is set.
             VerificationResult r;
             r.is_encrypted = false;
             r.error = NOT_FOUND;
             return r;
         }()},
        {Sample::NotPdf,
         [] {
             VerificationResult r;
             r.is_encrypted = false;
             r.error = NOT_FOUND;
             return r;
         }()},
    };
    for (const auto& c : cases) {
        // Printed as an integer so a failing case can still be identified.
        SCOPED_TRACE(static_cast<int>(c.sample));
        EXPECT_EQ(verify(sample(c.sample)), c.expected);
    }
    // The same bytes on every call within a process.
    EXPECT_EQ(sample(Sample::Genuine), sample(Sample::Genuine));
}

// The odd encodings above are only worth their cases if the fixtures really write them.
TEST_F(VerifyDocumentsTest, FixtureVariantsAreWrittenAsClaimed)
{
    // Returns the offset of the first match at or after `from`, or in.size() when there is none.
    const auto find = [](const Bytes& in, const Bytes& what, std::size_t from = 0) {
        return static_cast<std::size_t>(std::search(in.begin() + static_cast<std::ptrdiff_t>(from),
                                                    in.end(), what.begin(), what.end()) -
                                        in.begin());
    };
    // The contentType and messageDigest attribute identifiers, searched for as encoded OIDs inside
    // the CMS bytes.
    const Bytes content_type = der::oid("1.2.840.113549.1.9.3");
    const Bytes message_digest = der::oid("1.2.840.113549.1.9.4");

    PdfOptions options = producer_options();
    const SignedPdf plain = make_pdf(options);
    // The default producer writes contentType before messageDigest. The reordered variant below
    // must reverse this, or the out-of-order case would test nothing.
    EXPECT_LT(find(plain.signature_value, content_type),
              find(plain.signature_value, message_digest));
    // Bit 0x80 of the first length byte marks the long form, so the outer SEQUENCE has a definite
    // length of more than 127 bytes.
    EXPECT_EQ(plain.signature_value[1] & 0x80, 0x80);  // definite long-form length
    // The only unsigned bytes are the hex string with its brackets. For example, hex_begin 1000,
    // hex_end 17386 and a size of 20000 give the range {0, 1000, 17386, 2614}.
    EXPECT_EQ(plain.byte_range, (std::array<std::uint64_t, 4>{0, plain.hex_begin, plain.hex_end,
                                                              plain.bytes.size() - plain.hex_end}));
    // hex_begin points at '<' and hex_end one past '>', which is what the byte-surgery cases rely
    // on.
    EXPECT_EQ(plain.bytes[plain.hex_begin], '<');
    EXPECT_EQ(plain.bytes[plain.hex_end - 1], '>');

    options.cms.der_attribute_order = false;
    const SignedPdf reordered = make_pdf(options);
    EXPECT_GT(find(reordered.signature_value, content_type),
              find(reordered.signature_value, message_digest));

    options = producer_options();
    options.cms.indefinite_lengths = true;
    const SignedPdf ber = make_pdf(options);
    // 0x30 is the SEQUENCE tag and 0x80 the indefinite-length marker, so the outer structure
    // really is BER.
    EXPECT_EQ(ber.signature_value[0], 0x30);
    EXPECT_EQ(ber.signature_value[1], 0x80);

    options = producer_options();
    options.hex_layout = HexLayout::CrLfTabs;
    const SignedPdf spaced = make_pdf(options);
    // The whole hex string, including its brackets, where the CR LF and tab must appear.
    const std::string body(spaced.bytes.begin() + static_cast<std::ptrdiff_t>(spaced.hex_begin),
                           spaced.bytes.begin() + static_cast<std::ptrdiff_t>(spaced.hex_end));
    EXPECT_NE(body.find("\r\n"), std::string::npos);
    EXPECT_NE(body.find('\t'), std::string::npos);

    options = producer_options();
    options.zero_padding = false;
    const SignedPdf tight = make_pdf(options);
    // Two digits per signature byte plus '<' and '>'. A 1500-byte value gives 3002 bytes.
    EXPECT_EQ(tight.hex_end - tight.hex_begin, 2 * tight.signature_value.size() + 2);

    // The appended update is a real one: its own cross-reference section and trailer.
    const Bytes updated = append_incremental_update(plain, {"x"});
    const std::string tail(updated.begin() + static_cast<std::ptrdiff_t>(plain.bytes.size()),
                           updated.end());
    EXPECT_NE(tail.find("xref"), std::string::npos);
    // /Prev links the new trailer to the original cross-reference section, as an incremental
    // update requires.
    EXPECT_NE(tail.find("/Prev "), std::string::npos);
    EXPECT_TRUE(tail.ends_with("%%EOF\n"));
}

// ---- validity window, with the clock given ----

TEST_F(VerifyDocumentsTest, ValidityWindowIncludesBothEnds)
{
    // UTCTime years 50 and 49 sit at the two ends of the two-digit window, read as 1950 and 2049.
    CertificateOptions utc_1950;
    utc_1950.serial = 1950;
    utc_1950.not_before = utc(1950, 1, 1);
    utc_1950.not_after = utc(2049, 12, 31, 23, 59, 59);
    utc_1950.time_form = TimeForm::Utc;
    // A copy, so it keeps the UTCTime form and changes only the serial and dates, straddling the
    // turn of the century.
    CertificateOptions utc_1999 = utc_1950;
    utc_1999.serial = 1999;
    utc_1999.not_before = utc(1999, 12, 31, 23, 59, 59);
    utc_1999.not_after = utc(2000, 1, 1);
    const Certificate cert_1950 = make_certificate(producer_key(), utc_1950);
    const Certificate cert_1999 = make_certificate(producer_key(), utc_1999);

    // notAfter of the fixture's producer certificate, as the first two cases assert.
    const sys_seconds producer_end = utc(2049, 12, 31, 23, 59, 59);
    const sys_seconds reissued_end = utc(2055, 5, 31, 23, 59, 59);
    const std::chrono::seconds second{1};
    const struct
    {
        const char* name;
        // A reference: the entries point at the fixture certificates and at the two local
        // certificates above, which outlive the loop.
        const Certificate& cert;
        sys_seconds now;
        bool valid;
    } cases[] = {
        {"exactly at notAfter", producer_certificate(), producer_end, true},
        {"one second after notAfter", producer_certificate(), producer_end + second, false},
        {"exactly at notBefore", producer_certificate(), utc(2024, 1, 1), true},
        {"one second before notBefore", producer_certificate(), utc(2024, 1, 1) - second, false},
        {"GeneralizedTime, exactly at notAfter", producer_certificate_reissued(), reissued_end,
         true},
        {"GeneralizedTime, after notAfter", producer_certificate_reissued(), reissued_end + second,
         false},
        {"UTCTime 50 read as 1950", cert_1950, utc(1950, 1, 1), true},
        {"UTCTime 49 read as 2049", cert_1950, producer_end, true},
        {"UTCTime 99 and 00 across the century", cert_1999, utc(2000, 1, 1), true},
        {"after the century's first instant", cert_1999, utc(2000, 1, 1) + second, false},
    };
    // Only certificate_currently_valid may change. A true result at both notBefore and notAfter
    // shows the window includes both ends.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfOptions options = producer_options();
        options.cms.certificates = {c.cert};
        VerificationResult expected = genuine_record();
        expected.certificate_currently_valid = c.valid;
        EXPECT_EQ(verify(make_pdf(options).bytes, c.now), expected);
    }
}

// ---- error exits ----

TEST_F(VerifyDocumentsTest, UnreadableDocumentSetsOnlyTheError)
{
    // A directory named like a document, so the path exists but cannot be read as a file.
    std::filesystem::create_directories(dir / "folder.pdf");
    for (const auto& path : {dir / "missing.pdf", dir / "folder.pdf"}) {
        SCOPED_TRACE(path.string());
        VerificationResult expected;
        expected.error = READ_ERROR;
        // Called directly rather than through verify(), since verify() would write a readable
        // file. Every field but the error must stay default.
        expect_record(verify_signature_without_password(path, trust()), expected, true);
    }
}

TEST_F(VerifyDocumentsTest, ErrorExitsKeepTheFieldsOfTheStepsBefore)
{
    const SignedPdf genuine = make_pdf(producer_options());
    const Bytes& g = genuine.bytes;

    const auto document = [](std::function<void(PdfOptions&)> configure) {
        PdfOptions options = producer_options();
        configure(options);
        return make_pdf(options).bytes;
    };
    // An attribute whose attrValues SET is empty.
    const auto empty_attribute = [](const char* oid) {
        return der::sequence({der::oid(oid), der::set({})});
    };
    // Encrypted but never signed, so only the encryption finding can be made.
    const Bytes unsigned_encrypted = document([](PdfOptions& o) { o.sign = false; });
    // The first half of the CMS DER, cut off mid-structure.
    const Bytes half_cms(genuine.signature_value.begin(),
                         genuine.signature_value.begin() +
                             static_cast<std::ptrdiff_t>(genuine.signature_value.size() / 2));

    // As long as the hex body without its brackets, so writing it at hex_begin + 1 blanks every
    // digit.
    std::string hex_blanked(genuine.hex_end - genuine.hex_begin - 2, ' ');
    // The last padding digit turned into a space: an odd number of digits.
    const Bytes odd_hex = replaced(g, genuine.hex_end - 2, " ");

    const struct
    {
        const char* name;
        Bytes document;
        VerificationResult expected;
        bool prefix_only;
    } cases[] = {
        {"no signature, unencrypted", sample(Sample::Unsigned),
         [] {
             VerificationResult r;
             r.is_encrypted = false;
             r.error = NOT_FOUND;
             return r;
         }(),
         false},
        {"no signature, encrypted", unsigned_encrypted,
         [] {
             VerificationResult r;
             r.is_encrypted = true;
             r.error = NOT_FOUND;
             return r;
         }(),
         false},
        {"byte range but no /Contents hex string",
         replaced(g, genuine.hex_begin - 2, "X"),  // "/ContentX <...>"
         [] {
             VerificationResult r;
             r.is_encrypted = true;
             r.error = NOT_FOUND;
             return r;
         }(),
         false},
        {"hex string but only a byte range with a sign",
         replaced(g, genuine.byte_range_begin + 12, "-"),
         [] {
             VerificationResult r;
             r.is_encrypted = true;
             r.error = NOT_FOUND;
             return r;
         }(),
         false},
        {"odd number of hex digits", odd_hex, located_record(HEX_ERROR), true},
        {"hex string of whitespace only", replaced(g, genuine.hex_begin + 1, hex_blanked),
         located_record(CMS_ERROR), true},
        {"signature value of zero bytes only",
         document([](PdfOptions& o) { o.signature_value = Bytes{}; }), located_record(CMS_ERROR),
         true},
        {"truncated CMS", document([&](PdfOptions& o) { o.signature_value = half_cms; }),
         located_record(CMS_ERROR), true},
        {"content type other than signed data",
         document([](PdfOptions& o) { o.cms.content_type_oid = "1.2.840.113549.1.7.1"; }),
         located_record(CMS_ERROR), true},
        {"no SignerInfo", document([](PdfOptions& o) { o.cms.empty_signer_infos = true; }),
         located_record(NO_SIGNER), false},
        {"no certificates field", document([](PdfOptions& o) { o.cms.certificates_field = false; }),
         located_record(NO_CERTIFICATE), false},
        {"empty certificates field",
         document([](PdfOptions& o) { o.cms.empty_certificates = true; }),
         located_record(NO_CERTIFICATE), false},
        {"first certificate entry is not an X.509 certificate", document([](PdfOptions& o) {
             // The first certificate entry is rewritten as a context-tagged [2] entry. The
             // verifier reads only the first entry and fails, even though a real certificate
             // follows.
             Certificate attribute_certificate = producer_certificate();
             attribute_certificate.der = der::tlv(der::context(2), der::sequence({}));
             o.cms.certificates = {attribute_certificate, producer_certificate()};
         }),
         located_record(CMS_ERROR), true},
        {"no messageDigest attribute",
         document([](PdfOptions& o) { o.cms.message_digest_attribute = false; }),
         [] {
             // The certificate findings are already true while the content and cryptographic
             // findings stay empty. The certificate is therefore checked before the digest
             // attribute is looked up.
             VerificationResult r = located_record(NO_DIGEST);
             r.certificate_matches_producer = true;
             r.certificate_currently_valid = true;
             return r;
         }(),
         false},
        {"no signedAttrs", document([](PdfOptions& o) { o.cms.signed_attributes = false; }),
         [] {
             // Without signedAttrs there is no messageDigest, so this gives the same record as the
             // case above.
             VerificationResult r = located_record(NO_DIGEST);
             r.certificate_matches_producer = true;
             r.certificate_currently_valid = true;
             return r;
         }(),
         false},
        {"messageDigest with no value", document([&](PdfOptions& o) {
             o.cms.message_digest_attribute = false;
             o.cms.extra_attributes = {empty_attribute("1.2.840.113549.1.9.4")};
         }),
         [] {
             // The attribute exists but has no value, so it fails as a CMS error rather than as
             // NO_DIGEST.
             VerificationResult r = located_record(CMS_ERROR);
             r.certificate_matches_producer = true;
             r.certificate_currently_valid = true;
             return r;
         }(),
         true},
        {"signer certificate with an unreadable notAfter", document([](PdfOptions& o) {
             CertificateOptions bad;
             bad.not_before = utc(2024, 1, 1);
             // An unparsable notAfter. The expected record has a producer match but an empty
             // validity, so matching is decided before the validity dates are read.
             bad.raw_not_after = der::tlv(der::UTC_TIME, {'2', '9', 'x', 'x'});
             o.cms.certificates = {make_certificate(producer_key(), bad)};
         }),
         [] {
             VerificationResult r = located_record(CMS_ERROR);
             r.certificate_matches_producer = true;
             return r;
         }(),
         true},
        {"signer key that cannot be loaded", document([](PdfOptions& o) {
             CertificateOptions bad;
             bad.not_before = utc(2024, 1, 1);
             bad.not_after = utc(2049, 12, 31);
             // A public key bit string of three bytes cannot be loaded as a key.
             bad.raw_public_key =
                 der::sequence({der::sequence({der::oid("1.2.840.113549.1.1.1"), der::null()}),
                                der::bit_string({0x01, 0x02, 0x03})});
             o.cms.certificates = {make_certificate(producer_key(), bad)};
         }),
         [] {
             // content_intact is true, so the digest is compared before the key is loaded. Match
             // is false, and key size and cryptographic validity stay empty.
             VerificationResult r = located_record(CMS_ERROR);
             r.certificate_matches_producer = false;
             r.certificate_currently_valid = true;
             r.content_intact = true;
             return r;
         }(),
         true},
        {"signingTime with no value", document([&](PdfOptions& o) {
             o.cms.signing_time.reset();
             o.cms.extra_attributes = {empty_attribute("1.2.840.113549.1.9.5")};
         }),
         [] {
             // Every finding is kept except signing_time. The signing time is read last, and its
             // error does not erase the earlier findings.
             VerificationResult r = genuine_record();
             r.signing_time.reset();
             r.error = CMS_ERROR;
             return r;
         }(),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each document is written to a new file by verify().
        expect_record(verify(c.document), c.expected, c.prefix_only);
    }
}

TEST_F(VerifyDocumentsTest, TrustedCertificateFileForms)
{
    const Certificate& cert = producer_certificate();
    const std::string pem = cert.pem();
    // Replaces the label after "BEGIN " and "END ", first occurrence only. For example, "BEGIN
    // CERTIFICATE" becomes "BEGIN X509 CERTIFICATE".
    const auto relabelled = [&pem](const std::string& label) {
        std::string text = pem;
        for (const char* marker : {"BEGIN CERTIFICATE", "END CERTIFICATE"}) {
            const std::string from = marker;
            const std::string to = from.substr(0, from.find(' ') + 1) + label;
            text.replace(text.find(from), from.size(), to);
        }
        return text;
    };
    // The key's SubjectPublicKeyInfo DER wrapped by pem(), then relabelled "PUBLIC KEY", giving a
    // PEM block that is not a certificate.
    const std::string public_key_pem = [] {
        const Bytes spki = producer_key().public_key_der();
        Certificate as_key;
        as_key.der = spki;
        std::string text = as_key.pem();
        for (const char* marker : {"BEGIN CERTIFICATE", "END CERTIFICATE"}) {
            const std::string from = marker;
            text.replace(text.find(from), from.size(),
                         from.substr(0, from.find(' ') + 1) + "PUBLIC KEY");
        }
        return text;
    }();

    // Problems with the trust file are expected as a CMS error after the signature is located,
    // with the certificate and content findings empty.
    VerificationResult cms_error = located_record(CMS_ERROR);
    const struct
    {
        const char* name;
        std::optional<std::string> content;  // empty: no file at all
        VerificationResult expected;
        bool prefix_only;
    } cases[] = {
        {"PEM certificate", pem, genuine_record(), false},
        {"another label on the first block", relabelled("X509 CERTIFICATE"), genuine_record(),
         false},
        {"text before the block, a second block after", "Vermiko\n" + pem + public_key_pem,
         genuine_record(), false},
        {"missing file", std::nullopt, cms_error, true},
        {"DER form without a PEM block", std::string(cert.der.begin(), cert.der.end()), cms_error,
         true},
        {"first block is a public key", public_key_pem + pem, cms_error, true},
        {"empty file", std::string(), cms_error, true},
    };
    // The same genuine sample for every case, so only the trust file differs.
    const Bytes document = sample(Sample::Genuine);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first, so the missing-file case finds no file left over from a previous case.
        std::filesystem::remove(trust());
        if (c.content) write_file(trust(), Bytes(c.content->begin(), c.content->end()));
        expect_record(verify(document), c.expected, c.prefix_only);
    }
}

// ---- byte surgery after signing: does the signature still cover the whole file? ----

TEST_F(VerifyDocumentsTest, SignatureCoversFileOnlyWhenNothingWasAddedOrLeftOut)
{
    const SignedPdf genuine = make_pdf(producer_options());
    const Bytes& g = genuine.bytes;
    const std::size_t size = g.size();

    // A crafted prefix with its own /ByteRange over the genuine file's spans, shifted, and a
    // copy of the signature value next to it: the first array in the file is the attacker's.
    const Bytes prefixed = [&] {
        // A new file header and object carrying its own /ByteRange and a copy of the genuine
        // signature value, placed ahead of the whole genuine file.
        std::string prefix = "%PDF-1.7\n1 0 obj\n<< /ByteRange [";
        const std::string tail_numbers =
            "]\n/Contents <" + to_hex(genuine.signature_value) + ">\n>>\nendobj\n";
        // The numbers depend on the prefix's own length: settle them.
        std::string numbers;
        std::size_t shift = 0;
        // shift is the prefix's total length, which depends on the digit count of numbers, which
        // depends on shift. Repeating four times lets the digit counts settle. For example, 0
        // first gives a short string, and the real length is then recomputed.
        for (int i = 0; i < 4; ++i) {
            shift = prefix.size() + numbers.size() + tail_numbers.size();
            numbers = std::to_string(shift) + " " + std::to_string(genuine.byte_range[1]) + " " +
                      std::to_string(shift + genuine.byte_range[2]) + " " +
                      std::to_string(genuine.byte_range[3]);
        }
        // Confirms the loop reached a fixed point, so the numbers really point into the genuine
        // file.
        EXPECT_EQ(shift, prefix.size() + numbers.size() + tail_numbers.size());
        std::string whole = prefix + numbers + tail_numbers;
        Bytes out(whole.begin(), whole.end());
        // The shifted spans cover the same bytes the producer signed, so content_intact stays
        // true. The spans no longer start at 0, so covers-file must be false.
        out.insert(out.end(), g.begin(), g.end());
        return out;
    }();

    // The producer writes and signs over whatever range the override returns. The size_t argument
    // is ignored by every case here.
    const auto signed_over = [](std::function<std::array<std::uint64_t, 4>(
                                    const std::array<std::uint64_t, 4>&, std::size_t)>
                                    range) {
        PdfOptions options = producer_options();
        options.byte_range_override = std::move(range);
        return make_pdf(options).bytes;
    };
    using Range = std::array<std::uint64_t, 4>;

    // Each case decides only the content finding and the covers-file finding. Every other field
    // stays genuine.
    const auto expected = [](std::optional<bool> intact, bool covers) {
        VerificationResult r = genuine_record();
        r.content_intact = intact;
        r.signature_covers_file = covers;
        return r;
    };

    Bytes flipped = g;
    // hex_begin / 2 lies in the first span [0, hex_begin). One changed bit breaks the content
    // while the spans still cover the file.
    flipped[genuine.hex_begin / 2] ^= 0x01;  // inside the first span

    const struct
    {
        const char* name;
        Bytes document;
        VerificationResult expected;
    } cases[] = {
        {"genuine", g, expected(true, true)},
        {"one byte changed in the first span", flipped, expected(false, true)},
        {"incremental update appended",
         append_incremental_update(genuine, {"Vermiko Sp. z o.o.", "ilosc: 9000 kg"}),
         expected(true, false)},
        {"whitespace appended", appended(g, "\r\n \t\x0b\x0c\n"), expected(true, true)},
        {"a NUL byte appended", appended(g, std::string_view("\0", 1)), expected(true, false)},
        {"a comment appended", appended(g, "%%EOF\n"), expected(true, false)},
        {"first span not starting at 0", signed_over([](const Range& r, std::size_t) {
             // The spans below are signed as written, so the content is intact in each. Only the
             // covers-file finding catches them.
             return Range{1, r[1] - 1, r[2], r[3]};
         }),
         expected(true, false)},
        {"first span from 1, as long as the genuine one",
         signed_over([](const Range& r, std::size_t) {
             return Range{1, r[1], r[2], r[3]};
         }),
         expected(true, false)},
        {"first span empty", signed_over([](const Range& r, std::size_t) {
             return Range{0, 0, r[2], r[3]};
         }),
         expected(true, false)},
        {"gap larger than the hex string, before it", signed_over([](const Range& r, std::size_t) {
             return Range{0, r[1] - 5, r[2], r[3]};
         }),
         expected(true, false)},
        {"gap larger than the hex string, after it", signed_over([](const Range& r, std::size_t) {
             return Range{0, r[1], r[2] + 3, r[3] - 3};
         }),
         expected(true, false)},
        {"second span stops before the end", signed_over([](const Range& r, std::size_t) {
             return Range{0, r[1], r[2], r[3] - 10};
         }),
         expected(true, false)},
        {"crafted prefix with its own earlier /ByteRange", prefixed, expected(true, false)},
        {"spans past the end of the file", signed_over([](const Range& r, std::size_t) {
             return Range{0, r[1], r[2], r[3] + 1000};
         }),
         expected(true, false)},
        {"second span far beyond the end", signed_over([](const Range& r, std::size_t) {
             // Both numbers exceed 32 bits, so the offsets must be handled in 64-bit arithmetic.
             return Range{0, r[1], 9999999999, 9999999999};
         }),
         expected(true, false)},
        {"overlapping spans", signed_over([](const Range& r, std::size_t) {
             return Range{0, r[1], 100, 200};
         }),
         expected(true, false)},
        {"spans swapped", signed_over([](const Range& r, std::size_t) {
             // The same two spans in reverse order must not count as covering the file.
             return Range{r[2], r[3], 0, r[1]};
         }),
         expected(true, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verify(c.document), c.expected);
    }
    // The cases copy g, so the genuine bytes must be unchanged after the surgery.
    EXPECT_EQ(size, g.size());
}

// ---- the demo producer's samples ----

TEST_F(VerifyDocumentsTest, DemoSamplesGiveTheirIntendedFindings)
{
    // The demo's folder of written samples, with its own trust certificate under trust/.
    const DemoOutput& demo = demo_for_tests();
    const std::filesystem::path out = demo.folder;
    const std::vector<DemoFile>& written = demo.files;
    const auto demo_trust = out / "trust" / "vermiko.crt";

    // Demo samples carry their own signing times, so each record gets its time before the case's
    // other changes.
    const auto with = [](sys_seconds signed_at, std::function<void(VerificationResult&)> change) {
        VerificationResult r = genuine_record();
        r.signing_time = signed_at;
        change(r);
        return r;
    };
    const sys_seconds original = utc(2025, 1, 31, 13, 25, 1);
    VerificationResult no_signature;
    // The unsigned demo sample is encrypted, while the non-PDF one is not.
    no_signature.is_encrypted = true;
    no_signature.error = NOT_FOUND;
    VerificationResult not_pdf;
    not_pdf.is_encrypted = false;
    not_pdf.error = NOT_FOUND;

    const struct
    {
        const char* name;
        VerificationResult expected;
    } cases[] = {
        {"VK_20250131_142501.pdf", with(original, [](auto&) {})},
        {"zmieniony_VK_20250131_142501.pdf",
         with(original, [](auto& r) { r.content_intact = false; })},
        {"dopisany_VK_20250131_142501.pdf",
         with(original, [](auto& r) { r.signature_covers_file = false; })},
        {"inny_wystawca_VK_20250203_091500.pdf", with(utc(2025, 2, 3, 8, 15, 0),
                                                      [](auto& r) {
                                                          r.certificate_matches_producer = false;
                                                          r.key_size_bits = 2048;
                                                      })},
        {"wygasly_certyfikat_VK_20231115_101010.pdf",
         with(utc(2023, 11, 15, 9, 10, 10),
              [](auto& r) { r.certificate_currently_valid = false; })},
        {"bez_podpisu_VK_20250204_120000.pdf", no_signature},
        {"nie_pdf.pdf", not_pdf},
    };
    // The files the demo wrote must equal the table exactly: no sample goes unchecked and none is
    // missing.
    std::set<std::string> names;
    for (const DemoFile& file : written) names.insert(file.name);
    std::set<std::string> expected_names;
    for (const auto& c : cases) expected_names.insert(c.name);
    EXPECT_EQ(names, expected_names);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked against the demo's trust file, not the fixture directory, since the demo's
        // certificate differs.
        EXPECT_EQ(verify_signature_without_password(out / "samples" / c.name, demo_trust),
                  c.expected);
    }
    // Only the analysis job's header test stops the file that is not a PDF.
    std::ifstream not_pdf_file(out / "samples" / "nie_pdf.pdf", std::ios::binary);
    // The first five bytes must differ from "%PDF-", so the sample really reaches the header test.
    std::string head(5, '\0');
    not_pdf_file.read(head.data(), 5);
    EXPECT_NE(head, "%PDF-");
    EXPECT_TRUE(std::filesystem::exists(out / "samples" / "OPIS.txt"));

    // The demo producer's certificate is not the fixtures' one, and no private key was written.
    const auto demo_pem = [&] {
        std::ifstream in(demo_trust, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    EXPECT_NE(demo_pem, producer_certificate_pem());
    // Every regular file under the demo folder is scanned. None may contain the text "PRIVATE
    // KEY", so no PEM private key block was written.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string content(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(content.find("PRIVATE KEY"), std::string::npos) << entry.path();
    }
}

}  // namespace
