/*
 * Builds the named sample documents on top of the fixture builder and keeps each one for the rest
 * of the process. It also writes the producer certificate and raw bytes to disk. sample() is the
 * entry point: on a cache miss it calls build(), which starts from producer_document() and either
 * changes one option or reworks an already signed PDF. install_producer_certificate() writes
 * through write_file(), which creates any missing folders.
 */
#include "fixtures.h"

#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

#include "fixture_builder.h"

namespace fixtures {

namespace {

// The baseline: encrypted with USER_PASSWORD and carrying the fixed signing time. Everything else
// keeps its default: the producer's key and certificate, PKCS#1 v1.5 with SHA-256, and the default
// text lines.
PdfOptions producer_document()
{
    PdfOptions options;
    options.user_password = USER_PASSWORD;
    options.cms.signing_time = default_signing_time();
    return options;
}

PdfOptions signed_with(const Key& key, const Certificate& cert)
{
    PdfOptions options = producer_document();
    // The certificates field holds only `cert`, so it is taken as the signer's certificate and is
    // paired with `key`.
    options.cms.key = &key;
    options.cms.certificates = {cert};
    return options;
}

Bytes build(Sample which)
{
    switch (which) {
        case Sample::Genuine:
            return make_pdf(producer_document()).bytes;
        case Sample::GenuineUnencrypted: {
            PdfOptions options = producer_document();
            options.user_password.reset();
            return make_pdf(options).bytes;
        }
        case Sample::Tampered: {
            // The signed document's text changed afterwards, its signature value kept: the
            // file is a well-formed PDF whose spans no longer hash to the signed digest.
            const SignedPdf original = make_pdf(producer_document());
            PdfOptions changed = producer_document();
            changed.lines[2] = "Partia: 2025/01/0142, ilosc: 9000 kg";
            changed.signature_value = original.signature_value;
            return make_pdf(changed).bytes;
        }
        case Sample::OtherIssuer:
            return make_pdf(signed_with(other_rsa_key(), other_issuer_certificate())).bytes;
        case Sample::Expired:
            return make_pdf(signed_with(producer_key(), producer_certificate_expired())).bytes;
        case Sample::NotYetValid:
            return make_pdf(signed_with(producer_key(), producer_certificate_not_yet_valid()))
                .bytes;
        case Sample::OtherIssuerExpired:
            return make_pdf(signed_with(other_rsa_key(), other_issuer_certificate_expired())).bytes;
        case Sample::BadSignature: {
            PdfOptions options = producer_document();
            options.cms.corrupt_signature = true;
            return make_pdf(options).bytes;
        }
        case Sample::NoSigningTime: {
            PdfOptions options = producer_document();
            options.cms.signing_time.reset();
            return make_pdf(options).bytes;
        }
        case Sample::Appended: {
            // The update is appended after the signed bytes, which stay untouched. Only the final
            // revision shows the changed quantity.
            const SignedPdf signed_pdf = make_pdf(producer_document());
            std::vector<std::string> lines = producer_document().lines;
            lines[2] = "Partia: 2025/01/0142, ilosc: 9000 kg";
            return append_incremental_update(signed_pdf, lines);
        }
        case Sample::Unsigned: {
            PdfOptions options = producer_document();
            options.user_password.reset();
            options.sign = false;
            return make_pdf(options).bytes;
        }
        case Sample::NotPdf: {
            // Plain text with no %PDF header.
            const std::string text = "Ten plik nie jest dokumentem PDF.\r\nVermiko\r\n";
            return Bytes(text.begin(), text.end());
        }
    }
    // Reached only for a value outside the enumerators, such as an integer cast to Sample.
    throw std::invalid_argument("fixtures: unknown sample");
}

}  // namespace

Bytes sample(Sample which)
{
    // Encrypting draws fresh salts and IVs, so each sample is made once and then repeated:
    // every caller in the process sees the same bytes.
    static std::mutex mutex;
    static std::map<Sample, Bytes> made;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (const auto it = made.find(which); it != made.end()) return it->second;
    }
    Bytes bytes = build(which);
    const std::lock_guard<std::mutex> lock(mutex);
    return made.emplace(which, std::move(bytes)).first->second;
}

std::string producer_certificate_pem()
{
    return producer_certificate().pem();
}

void install_producer_certificate(const std::filesystem::path& resource_dir)
{
    const std::string pem = producer_certificate_pem();
    write_file(resource_dir / "trust" / "vermiko.crt", Bytes(pem.begin(), pem.end()));
}

void write_file(const std::filesystem::path& path, const Bytes& bytes)
{
    // The error_code overload of create_directories reports failure through `ec` instead of
    // throwing, and the code turns that into the documented runtime_error.
    std::error_code ec;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            throw std::runtime_error("cannot create " + path.parent_path().string() + ": " +
                                     ec.message());
        }
    }
    // Binary mode keeps line endings exactly as given. trunc stops an older, longer file from
    // leaving bytes past the new end.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The stream state is checked after close(), so a failure to open, write or flush all end up
    // here.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace fixtures
