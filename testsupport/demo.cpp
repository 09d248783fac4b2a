/*
 * Builds a demo producer in memory with a fresh key and valid and expired certificates, plus a
 * second issuer with its own key. Only the valid producer certificate is written, as PEM, into
 * trust/. It then writes seven sample files into samples/, each recorded with a description and
 * the verdict expected from the verifier. Finally it writes a text index listing them in the same
 * order. demo_for_tests runs all of this once per process in a static temporary directory and
 * returns the same result on every call.
 */
#include "demo.h"

#include <string>

#include "fixture_builder.h"
#include "fixtures.h"
#include "temp_dir.h"

namespace fixtures {

namespace {

// The quantity is the only line that varies, so a genuine sample and its altered copy differ only
// in that text.
std::vector<std::string> document_lines(const std::string& number, const std::string& quantity)
{
    return {
        "Vermiko Sp. z o.o.",
        "Swiadectwo jakosci nr " + number,
        "Partia: 2025/01/0142, ilosc: " + quantity,
        "Dokument podpisany elektronicznie przez producenta.",
    };
}

// Every demo document is encrypted with USER_PASSWORD and signed with the given key and
// certificate at `signed_at`; callers change only what their sample needs.
PdfOptions demo_document(const Key& key, const Certificate& cert, const std::string& number,
                         std::chrono::sys_seconds signed_at)
{
    PdfOptions options;
    options.lines = document_lines(number, "1000 kg");
    options.title = "Swiadectwo jakosci " + number;
    options.user_password = USER_PASSWORD;
    options.cms.key = &key;
    options.cms.certificates = {cert};
    options.cms.signing_time = signed_at;
    return options;
}

}  // namespace

std::vector<DemoFile> write_demo(const std::filesystem::path& out)
{
    // The demo producer: made here, never written anywhere.
    const Key producer = generate_rsa_key(3072);
    Name producer_name;
    producer_name.common_name = "Vermiko - podpis dokumentow (demo)";
    CertificateOptions valid;
    valid.subject = producer_name;
    valid.serial = 0x2024010101;
    valid.not_before = utc(2024, 1, 1);
    valid.not_after = utc(2049, 12, 31, 23, 59, 59);
    // No issuer key is set, so the certificate is self-signed under `producer_name`.
    const Certificate producer_cert = make_certificate(producer, valid);

    // A copy of the valid options, so the expired certificate shares the producer's subject and
    // key, and differs only in serial and a window that has already ended.
    CertificateOptions expired = valid;
    expired.serial = 0x2020010102;
    expired.not_before = utc(2020, 1, 1);
    expired.not_after = utc(2023, 12, 31, 23, 59, 59);
    const Certificate expired_cert = make_certificate(producer, expired);

    // A separate key with its own self-signed certificate. Since it is not written to trust/, its
    // correctly signed sample must be flagged as coming from another issuer.
    const Key stranger = generate_rsa_key(2048);
    CertificateOptions other;
    other.subject.organization = "Nieznany Wystawca S.A.";
    other.subject.common_name = "Nieznany Wystawca - podpis";
    other.serial = 0x77;
    other.not_before = utc(2024, 1, 1);
    other.not_after = utc(2049, 12, 31, 23, 59, 59);
    const Certificate stranger_cert = make_certificate(stranger, other);

    // Only this certificate becomes the trust file, so the expired one and the stranger's are
    // known to the verifier only from inside the signatures.
    const std::string pem = producer_cert.pem();
    write_file(out / "trust" / "vermiko.crt", Bytes(pem.begin(), pem.end()));

    const std::filesystem::path dir = out / "samples";
    std::vector<DemoFile> written;
    // Writes the file and records it in call order, which is also the order of the index written
    // at the end.
    auto put = [&](const std::string& name, const Bytes& bytes, const std::string& description,
                   const std::string& verdict) {
        write_file(dir / name, bytes);
        written.push_back({name, description, verdict});
    };

    const std::string number = "VK-20250131-142501";
    const SignedPdf genuine =
        make_pdf(demo_document(producer, producer_cert, number, utc(2025, 1, 31, 13, 25, 1)));
    put("VK_20250131_142501.pdf", genuine.bytes,
        "oryginalny, zaszyfrowany dokument podpisany przez producenta",
        "Poprawny (DOKUMENT POPRAWNY)");

    // Reusing the genuine document's signature value places a signature made over 1000 kg onto
    // content that says 9000 kg.
    PdfOptions changed =
        demo_document(producer, producer_cert, number, utc(2025, 1, 31, 13, 25, 1));
    changed.lines = document_lines(number, "9000 kg");
    changed.signature_value = genuine.signature_value;
    put("zmieniony_VK_20250131_142501.pdf", make_pdf(changed).bytes,
        "ten sam dokument z ilością zmienioną po podpisaniu (1000 kg na 9000 kg)",
        "Nieprawidłowy (WERYFIKACJA NIEUDANA: treść zmieniona po podpisaniu)");

    // Bytes are added after the genuine file's signed range, so the signature itself still checks
    // but does not cover the whole file.
    put("dopisany_VK_20250131_142501.pdf",
        append_incremental_update(genuine, document_lines(number, "9000 kg")),
        "oryginał z dopisaną po podpisaniu aktualizacją, która podmienia treść strony",
        "Nieprawidłowy (WERYFIKACJA NIEUDANA: podpis nie obejmuje całego pliku)");

    put("inny_wystawca_VK_20250203_091500.pdf",
        make_pdf(
            demo_document(stranger, stranger_cert, "VK-20250203-091500", utc(2025, 2, 3, 8, 15, 0)))
            .bytes,
        "poprawnie podpisany, ale kluczem innego wystawcy",
        "Ostrzeżenie (PODPIS POPRAWNY — INNY WYSTAWCA)");

    put("wygasly_certyfikat_VK_20231115_101010.pdf",
        make_pdf(demo_document(producer, expired_cert, "VK-20231115-101010",
                               utc(2023, 11, 15, 9, 10, 10)))
            .bytes,
        "podpisany kluczem producenta, którego certyfikat wygasł 31.12.2023",
        "Ostrzeżenie (PODPIS POPRAWNY — CERTYFIKAT WYGASŁY)");

    PdfOptions unsigned_options =
        demo_document(producer, producer_cert, "VK-20250204-120000", utc(2025, 2, 4, 11, 0, 0));
    // With signing turned off, the file has no signature structure for the verifier to find.
    unsigned_options.sign = false;
    put("bez_podpisu_VK_20250204_120000.pdf", make_pdf(unsigned_options).bytes,
        "zaszyfrowany dokument bez podpisu",
        "Błąd (NIE MOŻNA ZWERYFIKOWAĆ: brak struktury podpisu)");

    // Plain text with a .pdf name, so it fails the header check before any signature is looked at.
    const std::string not_pdf = "To nie jest dokument PDF, tylko zwykły tekst.\n";
    put("nie_pdf.pdf", Bytes(not_pdf.begin(), not_pdf.end()), "plik tekstowy z rozszerzeniem .pdf",
        "WERYFIKACJA NIEUDANA: Plik nie ma prawidłowego nagłówka PDF. (nie trafia do historii)");

    std::string description =
        "Dokumenty demonstracyjne Weryfikatora\n"
        "\n"
        "Podpisał je demonstracyjny producent, utworzony przy budowaniu programu; jego certyfikat\n"
        "leży w trust/vermiko.crt, a klucz prywatny nie został nigdzie zapisany.\n"
        "Hasło do otwarcia dokumentów w przeglądarce PDF: " +
        std::string(USER_PASSWORD) +
        " (Weryfikator go nie potrzebuje).\n"
        "\n";
    // Each entry lists the name, then indented lines with its description and expected verdict.
    for (const DemoFile& file : written) {
        description +=
            file.name + "\n    " + file.description + "\n    wynik: " + file.verdict + "\n";
    }
    write_file(dir / "OPIS.txt", Bytes(description.begin(), description.end()));
    return written;
}

const DemoOutput& demo_for_tests()
{
    // Both statics are initialised once, even when several threads call at the same time. `dir` is
    // constructed first, so `write_demo` writes into a directory that already exists, and it is
    // destroyed after `output`.
    static const TempDir dir;
    static const DemoOutput output{dir.path(), write_demo(dir.path())};
    return output;
}

}  // namespace fixtures
