/*
 * Turns a VerificationResult's findings into what the result panel shows: one verdict, the six
 * chip outcomes and the metadata texts. Every finding is read through passed(), so a finding that
 * was never reached reads as a failure in the verdict and in the chips alike. status_colour and
 * status_symbol test the status words that verdict_for writes. A word renamed in one place must be
 * renamed in the other, or it falls to red and "✕". Apart from the chip table built on first use,
 * the functions keep no state.
 */
#include "verdict.h"

#include <optional>

#include "formatting.h"
#include "palette.h"

namespace {

// An empty finding ("not found, not reached") is never a pass.
bool passed(const std::optional<bool>& finding)
{
    return finding.value_or(false);
}

// A function, not a global: safe to call during any static initialisation.
QString no_value()
{
    return QStringLiteral("—");
}

}  // namespace

Verdict verdict_for(const VerificationResult& v)
{
    // An error text wins over every finding, even when all of them passed. Its note is the error
    // text itself, and this is the only row that sets is_error.
    if (!v.error.empty()) {
        return {QStringLiteral("!"),    QStringLiteral("NIE MOŻNA ZWERYFIKOWAĆ"),
                Palette::RED,           QString::fromStdString(v.error),
                QStringLiteral("Błąd"), true};
    }
    // Coverage is part of "authentic": a file changed after signing may show other content
    // than what was signed although every byte that was signed is still intact.
    if (passed(v.signature_cryptographically_valid) && passed(v.content_intact) &&
        passed(v.certificate_matches_producer) && passed(v.certificate_currently_valid) &&
        passed(v.signature_covers_file)) {
        return {QStringLiteral("✓"),
                QStringLiteral("DOKUMENT POPRAWNY"),
                Palette::GREEN,
                QStringLiteral("Dokument jest autentyczny. Nie został zmieniony od momentu "
                               "podpisania. Podpis pochodzi od zaufanego certyfikatu Vermiko."),
                QStringLiteral("Poprawny"),
                false};
    }
    // The order of the rows decides which failure is reported when several fail. Example: with
    // content_intact false and certificate_currently_valid false, the all-passed test fails and
    // this test matches first, so the expired-certificate row is never reached.
    if (!passed(v.content_intact)) {
        return {QStringLiteral("✕"),
                QStringLiteral("WERYFIKACJA NIEUDANA"),
                Palette::RED,
                QStringLiteral("Treść dokumentu została zmieniona po podpisaniu — dokument NIE "
                               "jest autentyczny w obecnej postaci."),
                QStringLiteral("Nieprawidłowy"),
                false};
    }
    // Reached only with intact content. This row is tried before the cryptographic check, so a
    // result that fails both is reported as not covering the whole file.
    if (!passed(v.signature_covers_file)) {
        return {QStringLiteral("✕"),
                QStringLiteral("WERYFIKACJA NIEUDANA"),
                Palette::RED,
                QStringLiteral("Plik zmieniono po podpisaniu — podpis nie obejmuje całego pliku, "
                               "więc wyświetlana treść może nie być tą, którą podpisał Vermiko."),
                QStringLiteral("Nieprawidłowy"),
                false};
    }
    // Reached only when the content is intact and the signature covers the whole file.
    if (!passed(v.signature_cryptographically_valid)) {
        return {QStringLiteral("✕"),
                QStringLiteral("WERYFIKACJA NIEUDANA"),
                Palette::RED,
                QStringLiteral("Podpis kryptograficzny jest nieprawidłowy."),
                QStringLiteral("Nieprawidłowy"),
                false};
    }
    // From here the verdict is amber, not red: content, coverage and signature have all passed, so
    // only the issuer or the validity period is left in question.
    if (!passed(v.certificate_matches_producer)) {
        return {QStringLiteral("◐"),
                QStringLiteral("PODPIS POPRAWNY — INNY WYSTAWCA"),
                Palette::AMBER,
                QStringLiteral("Podpis jest technicznie poprawny, ale NIE pochodzi z certyfikatu "
                               "Vermiko."),
                QStringLiteral("Ostrzeżenie"),
                false};
    }
    // Only the certificate's validity is left: expired or not yet valid.
    return {QStringLiteral("◐"),
            QStringLiteral("PODPIS POPRAWNY — CERTYFIKAT WYGASŁY"),
            Palette::AMBER,
            QStringLiteral("Podpis jest poprawny i pochodzi od Vermiko, ale certyfikat jest "
                           "obecnie poza okresem ważności."),
            QStringLiteral("Ostrzeżenie"),
            false};
}

// Must list the same six keys in the same order as chip_outcomes, since both are read in grid
// order.
const QList<ChipSpec>& chip_specs()
{
    // Built on the first call only; every later call returns a reference to this same list.
    static const QList<ChipSpec> SPECS = {
        {QStringLiteral("integrity"), QStringLiteral("Integralność treści"),
         QStringLiteral("Treść dokumentu nie została zmieniona od podpisania.")},
        {QStringLiteral("signature"), QStringLiteral("Podpis kryptograficzny"),
         QStringLiteral("Podpis kryptograficzny jest prawidłowy.")},
        {QStringLiteral("trust"), QStringLiteral("Certyfikat producenta"),
         QStringLiteral("Certyfikat pochodzi od Vermiko.")},
        // "structure" is the certificate-validity chip.
        {QStringLiteral("structure"), QStringLiteral("Ważność certyfikatu"),
         QStringLiteral("Certyfikat jest w okresie ważności.")},
        {QStringLiteral("encryption"), QStringLiteral("Szyfrowanie dokumentu"),
         QStringLiteral("Informacja o szyfrowaniu dokumentu.")},
        {QStringLiteral("coverage"), QStringLiteral("Zakres podpisu"),
         QStringLiteral("Zakres pliku objęty podpisem.")},
    };
    return SPECS;
}

// Builds a new list on each call. The four texts are fixed for each key, so between results only
// `ok` changes. For the encryption chip, an absent is_encrypted reads as not encrypted.
QList<ChipOutcome> chip_outcomes(const VerificationResult& v)
{
    return {
        {QStringLiteral("integrity"), passed(v.content_intact), QStringLiteral("Poprawna"),
         QStringLiteral("Nieprawidłowa"),
         QStringLiteral("Treść dokumentu nie została zmieniona od podpisania."),
         QStringLiteral("Treść dokumentu mogła zostać zmieniona po podpisaniu.")},
        {QStringLiteral("signature"), passed(v.signature_cryptographically_valid),
         QStringLiteral("Poprawna"), QStringLiteral("Nieprawidłowa"),
         QStringLiteral("Podpis kryptograficzny jest prawidłowy."),
         QStringLiteral("Podpis kryptograficzny jest nieprawidłowy.")},
        {QStringLiteral("trust"), passed(v.certificate_matches_producer), QStringLiteral("Vermiko"),
         QStringLiteral("Inny wystawca"), QStringLiteral("Certyfikat pochodzi od Vermiko."),
         QStringLiteral("Certyfikat NIE pochodzi od Vermiko.")},
        {QStringLiteral("structure"), passed(v.certificate_currently_valid),
         QStringLiteral("Ważny"), QStringLiteral("Wygasły"),
         QStringLiteral("Certyfikat jest w okresie ważności."),
         QStringLiteral("Certyfikat jest poza okresem ważności.")},
        // For this chip the good outcome is an encrypted document.
        {QStringLiteral("encryption"), passed(v.is_encrypted), QStringLiteral("Zaszyfrowany"),
         QStringLiteral("Niezaszyfrowany"), QStringLiteral("Dokument jest zaszyfrowany."),
         QStringLiteral("Dokument NIE jest zaszyfrowany — nietypowe dla tego produktu.")},
        {QStringLiteral("coverage"), passed(v.signature_covers_file), QStringLiteral("Cały plik"),
         QStringLiteral("Niepełny"),
         QStringLiteral("Podpis obejmuje cały plik (poza samą wartością podpisu)."),
         QStringLiteral(
             "Plik zmieniono lub uzupełniono po podpisaniu — podpis nie obejmuje całego pliku.")},
    };
}

// The comparison is exact and case-sensitive. Any other word, such as "Nieprawidłowy", "Błąd" or
// the dash the history table uses for a missing status, gives red.
QString status_colour(const QString& status)
{
    if (status == QStringLiteral("Poprawny")) return Palette::GREEN;
    if (status == QStringLiteral("Ostrzeżenie")) return Palette::AMBER;
    return Palette::RED;
}

// Uses the same two tests as status_colour, so a status always gets a symbol and a colour from the
// same branch.
QString status_symbol(const QString& status)
{
    if (status == QStringLiteral("Poprawny")) return QStringLiteral("✓");
    if (status == QStringLiteral("Ostrzeżenie")) return QStringLiteral("⚠");
    return QStringLiteral("✕");
}

QString signing_date_text(const VerificationResult& v, const QDateTime& created)
{
    // A signing time that is present but cannot be written gives "—" rather than falling
    // back to the creation time: it was found, so an approximation would misstate it.
    if (v.signing_time) return format_utc(*v.signing_time);
    // An invalid creation time skips straight to the dash, with no suffix.
    if (created.isValid()) {
        const QString when = format_date_time(created);
        // format_date_time gives the dash for a time it cannot write. Comparing with no_value
        // keeps the approximation suffix off a bare dash.
        if (when == no_value()) return no_value();
        return when + QStringLiteral(" (przybliżone, z nazwy pliku)");
    }
    return no_value();
}

QString signature_algorithm_text(const VerificationResult& v)
{
    // Without a mechanism only the dash is written, even when the hash algorithm and key size are
    // known.
    if (v.sig_mechanism.empty()) return no_value();
    QStringList parts;
    if (!v.hash_algorithm.empty()) parts << QString::fromStdString(v.hash_algorithm);
    // An engaged size of 0 is treated like an absent one, so "0 bit" is never shown.
    if (v.key_size_bits && *v.key_size_bits != 0) {
        parts << QString::number(*v.key_size_bits) + QStringLiteral(" bit");
    }
    const QString mechanism = QString::fromStdString(v.sig_mechanism);
    if (parts.isEmpty()) return mechanism;
    // Example: mechanism "ECDSA" with a 256-bit key and no hash algorithm gives "ECDSA (256 bit)".
    // With neither a hash nor a size, the mechanism is returned alone with no brackets.
    return mechanism + QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString created_text(const QDateTime& created)
{
    return format_date_time(created);  // "—" when invalid or not writable
}

QString doc_number_text(const QString& doc_number)
{
    return doc_number.isEmpty() ? no_value() : doc_number;
}

QString hash_algorithm_text(const VerificationResult& v)
{
    return v.hash_algorithm.empty() ? no_value() : QString::fromStdString(v.hash_algorithm);
}
