// Proof by clients nobody on this project wrote that the fixtures are real PDF files with real
// signatures: qpdf checks their structure and encryption (with the password), pdfsig (poppler)
// checks their signatures. The verifier must give the expected findings on the same files.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "demo.h"
#include "fixture_builder.h"
#include "fixtures.h"
#include "temp_dir.h"
#include "weryfikacja_bez_hasla.h"

#ifdef _WIN32
// On Windows the C runtime spells these functions with a leading underscore; the macros let run()
// use the POSIX names on both platforms.
#define popen _popen
#define pclose _pclose
#else
#include <sys/wait.h>
#endif

using namespace fixtures;

namespace {

// The outcome of one shell command: its exit status and everything it printed.
struct ToolRun
{
    // Stays -1 when the pipe cannot be opened or, on POSIX, when the command did not exit
    // normally, so any check of the status against 0 fails in those cases.
    int status = -1;
    std::string output;  // standard output and standard error
};

// Runs the command through the shell, collects its combined output until the pipe reaches end of
// file, then waits for the process and records its status.
ToolRun run(const std::string& command)
{
    ToolRun result;
    // Appending 2>&1 sends standard error into the same pipe, so a tool's complaints show up in
    // the output that the assertions search and print.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    // fread returns 0 at end of file or on error, which ends the loop; appending exactly n bytes
    // keeps any zero bytes in the output.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), n);
    // pclose waits for the command to finish and returns its wait status, not the plain exit code.
    const int raw = pclose(pipe);
#ifdef _WIN32
    result.status = raw;
#else
    // The wait status must be unpacked: a tool that exits with code 2 gives 2 here, and one killed
    // by a signal gives -1.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    return result;
}

// command -v exits with 0 only when the shell can find the program; the redirect uses POSIX shell
// syntax.
bool tool_available(const std::string& name)
{
    return run("command -v " + name + " >/dev/null").status == 0;
}

// Single quotes stop the shell from splitting the path at spaces or expanding anything in it; a
// path that itself contains a single quote would end the quoting early.
std::string quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

// Must appear directly in a test body: GTEST_SKIP returns from the enclosing function, so a
// missing tool marks the test as skipped rather than failed.
#define REQUIRE_TOOL(name, package)                                             \
    if (!tool_available(name)) {                                                \
        GTEST_SKIP() << name << " is not installed (Debian package " << package \
                     << "); the external proof of the fixtures was not run";    \
    }

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The user password is passed for every file. The unencrypted samples still pass the general
// checks, so the encryption details are checked only when encrypted is true.
void expect_qpdf_accepts(const std::filesystem::path& file, bool encrypted)
{
    const ToolRun r =
        run("qpdf --check --password=" + std::string(USER_PASSWORD) + " " + quoted(file));
    EXPECT_EQ(r.status, 0) << r.output;
    // A zero exit status is not enough on its own: the output must also contain qpdf's
    // clean-result sentence and no warning at all.
    EXPECT_TRUE(contains(r.output, "No syntax or stream encoding errors found")) << r.output;
    EXPECT_FALSE(contains(r.output, "WARNING")) << r.output;
    if (encrypted) {
        // Revision 6 with AESv3 is the AES-256 security handler, and the password line shows that
        // the supplied password opened the file as its user password.
        EXPECT_TRUE(contains(r.output, "R = 6")) << r.output;
        EXPECT_TRUE(contains(r.output, "Supplied password is user password")) << r.output;
        EXPECT_TRUE(contains(r.output, "file encryption method: AESv3")) << r.output;
    }
}

// Builder options that match the stored samples, namely the user password given to the tools and
// the default signing time. Each variant case starts from these and changes only what its lambda
// sets.
PdfOptions producer_options()
{
    PdfOptions options;
    options.user_password = USER_PASSWORD;
    options.cms.signing_time = default_signing_time();
    return options;
}

// What pdfsig reports, and what the verifier finds, for one signed file.
struct Expectation
{
    // Searched for as a substring right after "Signature Validation: ", so it must be exactly
    // pdfsig's wording, final period included.
    const char* validation;            // the "Signature Validation:" text of pdfsig
    std::optional<bool> total_signed;  // "Total document signed" shown; empty: not asserted
    // The four flags are ordered intact, valid, matches, covers, and all default to true so a case
    // can stop early. For example, {"Digest Mismatch.", true, false} sets only intact to false.
    bool intact = true;
    bool valid = true;
    bool matches = true;
    bool covers = true;
};

void expect_pdfsig_and_verifier(const std::filesystem::path& file,
                                const std::filesystem::path& trust, const Expectation& e)
{
    // -nocert skips pdfsig's certificate checks, so only the signature and digest are judged; -upw
    // gives it the user password for the encrypted files.
    const ToolRun r = run("pdfsig -nocert -upw " + std::string(USER_PASSWORD) + " " + quoted(file));
    EXPECT_EQ(r.status, 0) << r.output;
    // Exactly one signature is expected: a second would mean the fixture holds more than the tests
    // assume.
    EXPECT_TRUE(contains(r.output, "Signature #1:")) << r.output;
    EXPECT_FALSE(contains(r.output, "Signature #2:")) << r.output;
    EXPECT_TRUE(contains(r.output, std::string("Signature Validation: ") + e.validation))
        << r.output;
    if (e.total_signed) {
        EXPECT_EQ(contains(r.output, "Total document signed"), *e.total_signed) << r.output;
    }

    // The verifier is given no password and must reach the same findings on encrypted files
    // without one. Its findings are optionals, so comparing one with a plain bool also fails when
    // it was left unset.
    const VerificationResult v = verify_signature_without_password(file, trust);
    EXPECT_EQ(v.error, "");
    EXPECT_TRUE(v.signature_present);
    EXPECT_EQ(v.content_intact, e.intact);
    EXPECT_EQ(v.signature_cryptographically_valid, e.valid);
    EXPECT_EQ(v.certificate_matches_producer, e.matches);
    EXPECT_EQ(v.signature_covers_file, e.covers);
}

// Each test gets a fresh temporary folder, with the producer certificate installed under trust/
// where trust() looks for it.
class ExternalToolsTest : public ::testing::Test
{
protected:
    void SetUp() override { install_producer_certificate(dir.path()); }
    std::filesystem::path trust() const { return dir / "trust" / "vermiko.crt"; }
    // Reusing a name overwrites the previous file. The loops rely on this to give every sample the
    // same file name.
    std::filesystem::path put(const std::string& name, const Bytes& bytes)
    {
        const auto path = dir / name;
        write_file(path, bytes);
        return path;
    }
    TempDir dir;
};

TEST_F(ExternalToolsTest, QpdfFindsNoErrorsInTheSamples)
{
    REQUIRE_TOOL("qpdf", "qpdf");
    // encrypted is false only for the two samples that are built without encryption.
    const struct
    {
        Sample sample;
        bool encrypted;
    } cases[] = {
        {Sample::Genuine, true},
        {Sample::GenuineUnencrypted, false},
        {Sample::Tampered, true},
        {Sample::OtherIssuer, true},
        {Sample::Expired, true},
        {Sample::NotYetValid, true},
        {Sample::OtherIssuerExpired, true},
        {Sample::BadSignature, true},
        {Sample::NoSigningTime, true},
        {Sample::Appended, true},
        {Sample::Unsigned, false},
    };
    for (const auto& c : cases) {
        // Prints the sample's enum value with any failure, so the failing case can be identified.
        SCOPED_TRACE(static_cast<int>(c.sample));
        expect_qpdf_accepts(put("VK_20250131_142501.pdf", sample(c.sample)), c.encrypted);
    }

    // The owner password opens the encrypted document too: /O and /OE are right as well.
    const auto genuine = put("VK_20250131_142501.pdf", sample(Sample::Genuine));
    // --show-encryption reports which password matched, so this opens the file through the
    // owner-password entries instead of the user ones.
    const ToolRun owner =
        run("qpdf --show-encryption --password=vermiko-wlasciciel " + quoted(genuine));
    EXPECT_EQ(owner.status, 0) << owner.output;
    EXPECT_TRUE(contains(owner.output, "Supplied password is owner password")) << owner.output;
    // And without a password it cannot be opened.
    const ToolRun no_password = run("qpdf --check " + quoted(genuine));
    // The check requires both a failing status and qpdf's own reason, which shows the content
    // really is encrypted.
    EXPECT_NE(no_password.status, 0) << no_password.output;
    EXPECT_TRUE(contains(no_password.output, "invalid password")) << no_password.output;
}

TEST_F(ExternalToolsTest, DecryptedGenuineDocumentShowsItsText)
{
    REQUIRE_TOOL("pdftotext", "poppler-utils");
    const auto genuine = put("VK_20250131_142501.pdf", sample(Sample::Genuine));
    // With "-" as the output name pdftotext writes the text to standard output, so it lands in the
    // captured output.
    const ToolRun text =
        run("pdftotext -upw " + std::string(USER_PASSWORD) + " " + quoted(genuine) + " -");
    EXPECT_EQ(text.status, 0) << text.output;
    EXPECT_TRUE(contains(text.output, "Swiadectwo jakosci nr VK-20250131-142501")) << text.output;
    EXPECT_TRUE(contains(text.output, "ilosc: 1000 kg")) << text.output;

    const auto tampered = put("zmieniony.pdf", sample(Sample::Tampered));
    const ToolRun changed =
        run("pdftotext -upw " + std::string(USER_PASSWORD) + " " + quoted(tampered) + " -");
    // The tampered sample still opens with the password and shows the changed quantity, so the
    // tampering is a visible content change. Its exit status is not checked.
    EXPECT_TRUE(contains(changed.output, "ilosc: 9000 kg")) << changed.output;
}

TEST_F(ExternalToolsTest, PdfsigAndVerifierAgreeOnTheSamples)
{
    REQUIRE_TOOL("pdfsig", "poppler-utils");
    // OtherIssuer passes pdfsig because -nocert ignores the issuer, while the verifier reports
    // that the certificate does not match the producer. Appended keeps a valid signature, but
    // pdfsig no longer reports whole-document signing and the verifier reports that the file is
    // not covered.
    const struct
    {
        Sample sample;
        Expectation expected;
    } cases[] = {
        {Sample::Genuine, {"Signature is Valid.", true}},
        {Sample::GenuineUnencrypted, {"Signature is Valid.", true}},
        {Sample::OtherIssuer, {"Signature is Valid.", true, true, true, false}},
        {Sample::Expired, {"Signature is Valid.", true}},
        {Sample::NotYetValid, {"Signature is Valid.", true}},
        {Sample::OtherIssuerExpired, {"Signature is Valid.", true, true, true, false}},
        {Sample::NoSigningTime, {"Signature is Valid.", true}},
        {Sample::Tampered, {"Digest Mismatch.", true, false}},
        {Sample::BadSignature, {"Signature is Invalid.", true, true, false}},
        {Sample::Appended, {"Signature is Valid.", false, true, true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.sample));
        expect_pdfsig_and_verifier(put("VK_20250131_142501.pdf", sample(c.sample)), trust(),
                                   c.expected);
    }

    const auto unsigned_doc = put("bez_podpisu.pdf", sample(Sample::Unsigned));
    // No password is passed because the unsigned sample is not encrypted. Only pdfsig's message is
    // checked, not its status.
    const ToolRun r = run("pdfsig -nocert " + quoted(unsigned_doc));
    EXPECT_TRUE(contains(r.output, "does not contain any signatures")) << r.output;
    // For a file without signature structures the verifier gives only this exact error string.
    EXPECT_EQ(verify_signature_without_password(unsigned_doc, trust()).error,
              "Nie znaleziono struktury podpisu (/ByteRange, /Contents) w dokumencie.");
}

// Signatures the verifier deliberately does not accept as the producer's (another mechanism
// or digest) are still real signatures that a full CMS implementation accepts; and the odd
// encodings it must read (BER, attribute order, whitespace in the hex) are ones real software
// accepts too.
TEST_F(ExternalToolsTest, PdfsigAcceptsTheBuilderVariants)
{
    REQUIRE_TOOL("pdfsig", "poppler-utils");
    REQUIRE_TOOL("qpdf", "qpdf");
    const struct
    {
        const char* name;
        // Applied to a fresh copy of producer_options in each iteration, so the cases do not
        // affect one another.
        std::function<void(PdfOptions&)> configure;
        Expectation expected;
    } cases[] = {
        {"BER indefinite lengths",
         [](PdfOptions& o) { o.cms.indefinite_lengths = true; },
         {"Signature is Valid.", true}},
        {"attributes out of DER order",
         [](PdfOptions& o) { o.cms.der_attribute_order = false; },
         {"Signature is Valid.", true}},
        {"hex broken over lines",
         [](PdfOptions& o) { o.hex_layout = HexLayout::LineBreaks; },
         {"Signature is Valid.", std::nullopt}},
        {"hex with CR LF and tabs",
         [](PdfOptions& o) {
             o.hex_layout = HexLayout::CrLfTabs;
             o.upper_case_hex = true;
         },
         {"Signature is Valid.", std::nullopt}},
        {"no zero padding",
         [](PdfOptions& o) { o.zero_padding = false; },
         {"Signature is Valid.", true}},
        {"re-issued certificate",
         [](PdfOptions& o) { o.cms.certificates = {producer_certificate_reissued()}; },
         {"Signature is Valid.", true}},
        {"RSA-PSS",
         [](PdfOptions& o) { o.cms.scheme = SignatureScheme::RsaPss; },
         {"Signature is Valid.", true, true, false}},
        {"SHA-512",
         [](PdfOptions& o) { o.cms.scheme = SignatureScheme::RsaPkcs1Sha512; },
         {"Signature is Valid.", true, false, false}},
        {"ECDSA",
         [](PdfOptions& o) {
             o.cms.scheme = SignatureScheme::Ecdsa;
             // The ECDSA scheme needs a key and certificate of the same kind, so both are
             // replaced. The verifier then reports that the signature is not valid for the
             // producer and that the certificate does not match.
             o.cms.key = &ec_key();
             o.cms.certificates = {ec_certificate()};
         },
         {"Signature is Valid.", true, true, false, false}},
    };
    // RSA-PSS and SHA-512 are accepted by pdfsig, but the verifier reports them as not
    // cryptographically valid, and SHA-512 as not intact either, while the certificate still
    // matches.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfOptions options = producer_options();
        c.configure(options);
        const auto file = put("VK_20250131_142501.pdf", make_pdf(options).bytes);
        // Every variant is built with the user password, so qpdf must also report AESv3 for each
        // one.
        expect_qpdf_accepts(file, true);
        expect_pdfsig_and_verifier(file, trust(), c.expected);
    }
}

TEST_F(ExternalToolsTest, DemoSamplesAreAcceptedByQpdfAndPdfsig)
{
    REQUIRE_TOOL("pdfsig", "poppler-utils");
    REQUIRE_TOOL("qpdf", "qpdf");
    // The demo writes its own samples and trust certificate; they are checked against that
    // certificate, not the one SetUp installed.
    const std::filesystem::path out = demo_for_tests().folder;
    const auto demo_trust = out / "trust" / "vermiko.crt";
    const auto file = [&out](const char* name) { return out / "samples" / name; };

    const struct
    {
        const char* name;
        Expectation expected;
    } cases[] = {
        {"VK_20250131_142501.pdf", {"Signature is Valid.", true}},
        {"zmieniony_VK_20250131_142501.pdf", {"Digest Mismatch.", true, false}},
        {"dopisany_VK_20250131_142501.pdf",
         {"Signature is Valid.", false, true, true, true, false}},
        {"inny_wystawca_VK_20250203_091500.pdf", {"Signature is Valid.", true, true, true, false}},
        {"wygasly_certyfikat_VK_20231115_101010.pdf", {"Signature is Valid.", true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_qpdf_accepts(file(c.name), true);
        expect_pdfsig_and_verifier(file(c.name), demo_trust, c.expected);
    }
    // The unsigned demo file is expected to be encrypted, unlike Sample::Unsigned, and it is only
    // given to qpdf.
    expect_qpdf_accepts(file("bez_podpisu_VK_20250204_120000.pdf"), true);
    // qpdf must reject this file with a nonzero status; its output is not checked.
    const ToolRun not_pdf = run("qpdf --check " + quoted(file("nie_pdf.pdf")));
    EXPECT_NE(not_pdf.status, 0) << not_pdf.output;
}

}  // namespace
