/*
 * Tests how a VerificationResult becomes the window's verdict, status word, colour and symbol, its
 * six chips and its metadata texts. The expected verdicts are constants holding glyph, title,
 * colour, note, status word and error flag. Each input is built by genuine_with changing one or
 * more findings of the fully passed record. The verdict is decided by the first matching row, so
 * inputs with several failures show which row takes priority. Chips, by contrast, each follow
 * their own finding alone.
 */
#include "verdict.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "palette.h"
#include "result_builder.h"
#include "test_printers.h"

namespace {

using namespace std::chrono;

using ui_logic_test::genuine;
using ui_logic_test::genuine_with;

// Reached only when no earlier row matches; encryption plays no part in it.
const Verdict AUTHENTIC = {"✓",
                           "DOKUMENT POPRAWNY",
                           Palette::GREEN,
                           "Dokument jest autentyczny. Nie został zmieniony od momentu "
                           "podpisania. Podpis pochodzi od zaufanego certyfikatu Vermiko.",
                           "Poprawny",
                           false};
// The three red rows share glyph, title and status word and differ only in the note.
const Verdict CONTENT_CHANGED = {"✕",
                                 "WERYFIKACJA NIEUDANA",
                                 Palette::RED,
                                 "Treść dokumentu została zmieniona po podpisaniu — dokument "
                                 "NIE jest autentyczny w obecnej postaci.",
                                 "Nieprawidłowy",
                                 false};
const Verdict NOT_COVERED = {"✕",
                             "WERYFIKACJA NIEUDANA",
                             Palette::RED,
                             "Plik zmieniono po podpisaniu — podpis nie obejmuje całego pliku, "
                             "więc wyświetlana treść może nie być tą, którą podpisał Vermiko.",
                             "Nieprawidłowy",
                             false};
const Verdict BAD_SIGNATURE = {"✕",
                               "WERYFIKACJA NIEUDANA",
                               Palette::RED,
                               "Podpis kryptograficzny jest nieprawidłowy.",
                               "Nieprawidłowy",
                               false};
// The two amber rows have a valid signature but report an issuer problem or a validity problem.
const Verdict OTHER_ISSUER = {
    "◐",
    "PODPIS POPRAWNY — INNY WYSTAWCA",
    Palette::AMBER,
    "Podpis jest technicznie poprawny, ale NIE pochodzi z certyfikatu Vermiko.",
    "Ostrzeżenie",
    false};
const Verdict OUT_OF_VALIDITY = {"◐",
                                 "PODPIS POPRAWNY — CERTYFIKAT WYGASŁY",
                                 Palette::AMBER,
                                 "Podpis jest poprawny i pochodzi od Vermiko, ale certyfikat "
                                 "jest obecnie poza okresem ważności.",
                                 "Ostrzeżenie",
                                 false};

// Rows are tried in this order: error, content integrity, file coverage, signature, issuer,
// certificate validity, then authentic. Encryption never changes the verdict, whether it is false
// or empty. A default-constructed result with no error lands on the content row because that row
// is checked first.
TEST(VerdictTest, FirstMatchingRowWins)
{
    // A disengaged optional is assigned to a finding to show that an absent value decides like a
    // failed one.
    const std::optional<bool> EMPTY;
    const struct
    {
        const char* name;
        VerificationResult in;
        Verdict expected;
    } kCases[] = {
        {"genuine", genuine(), AUTHENTIC},
        {"genuine, unencrypted", genuine_with([](auto& v) { v.is_encrypted = false; }), AUTHENTIC},
        {"encryption empty does not decide", genuine_with([&](auto& v) { v.is_encrypted = EMPTY; }),
         AUTHENTIC},
        {"content changed", genuine_with([](auto& v) { v.content_intact = false; }),
         CONTENT_CHANGED},
        {"content changed and signature invalid: content row first", genuine_with([](auto& v) {
             v.content_intact = false;
             v.signature_cryptographically_valid = false;
         }),
         CONTENT_CHANGED},
        {"content changed and file not covered: content row first", genuine_with([](auto& v) {
             v.content_intact = false;
             v.signature_covers_file = false;
         }),
         CONTENT_CHANGED},
        {"file not covered, everything else passed",
         genuine_with([](auto& v) { v.signature_covers_file = false; }), NOT_COVERED},
        {"coverage empty is never authentic",
         genuine_with([&](auto& v) { v.signature_covers_file = EMPTY; }), NOT_COVERED},
        {"file not covered and signature invalid: coverage row first", genuine_with([](auto& v) {
             v.signature_covers_file = false;
             v.signature_cryptographically_valid = false;
         }),
         NOT_COVERED},
        {"file not covered, other issuer, expired: coverage row first", genuine_with([](auto& v) {
             v.signature_covers_file = false;
             v.certificate_matches_producer = false;
             v.certificate_currently_valid = false;
         }),
         NOT_COVERED},
        {"signature invalid",
         genuine_with([](auto& v) { v.signature_cryptographically_valid = false; }), BAD_SIGNATURE},
        {"signature empty",
         genuine_with([&](auto& v) { v.signature_cryptographically_valid = EMPTY; }),
         BAD_SIGNATURE},
        {"signature invalid and other issuer: signature row first", genuine_with([](auto& v) {
             v.signature_cryptographically_valid = false;
             v.certificate_matches_producer = false;
         }),
         BAD_SIGNATURE},
        {"other issuer", genuine_with([](auto& v) { v.certificate_matches_producer = false; }),
         OTHER_ISSUER},
        {"other issuer and expired: issuer row first", genuine_with([](auto& v) {
             v.certificate_matches_producer = false;
             v.certificate_currently_valid = false;
         }),
         OTHER_ISSUER},
        // An expired and a not-yet-valid certificate both arrive as this one false finding.
        {"certificate expired or not yet valid",
         genuine_with([](auto& v) { v.certificate_currently_valid = false; }), OUT_OF_VALIDITY},
        {"certificate validity empty",
         genuine_with([&](auto& v) { v.certificate_currently_valid = EMPTY; }), OUT_OF_VALIDITY},
        {"no error but nothing found", VerificationResult{}, CONTENT_CHANGED},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verdict_for(c.in), c.expected);
    }
}

// A set error is checked before any finding and yields the error verdict, with the error text as
// the note and is_error true. So a fully passed record that also has an error still gets the error
// verdict.
TEST(VerdictTest, ErrorRowComesFirstAndCarriesTheErrorText)
{
    const std::string TEXT =
        "Nie znaleziono struktury podpisu (/ByteRange, /Contents) w dokumencie.";
    const Verdict expected = {
        "!", "NIE MOŻNA ZWERYFIKOWAĆ", Palette::RED, QString::fromStdString(TEXT), "Błąd", true};

    VerificationResult nothing_found;
    nothing_found.error = TEXT;
    EXPECT_EQ(verdict_for(nothing_found), expected);

    // Findings set before the failure never outweigh the error.
    VerificationResult all_passed = genuine();
    all_passed.error = TEXT;
    EXPECT_EQ(verdict_for(all_passed), expected);
}

// Each verdict's status word maps back to that verdict's own colour, and the error word maps to
// red.
TEST(VerdictTest, StatusWordOfEveryVerdictGivesItsColour)
{
    for (const Verdict& v :
         {AUTHENTIC, CONTENT_CHANGED, NOT_COVERED, BAD_SIGNATURE, OTHER_ISSUER, OUT_OF_VALIDITY}) {
        SCOPED_TRACE(v.title.toStdString());
        EXPECT_EQ(status_colour(v.status), v.colour);
    }
    EXPECT_EQ(status_colour("Błąd"), Palette::RED);
}

// Only the exact words for correct and warning map to green ✓ and amber ⚠. Every other text falls
// to red ✕, including a case change, a trailing space, a missing diacritic, the dash and the empty
// string. The warning symbol differs from the amber verdict's glyph.
TEST(StatusWordTest, ExactComparisonLetterCaseIncluded)
{
    const struct
    {
        QString status;
        QString colour;
        QString symbol;
    } kCases[] = {
        {"Poprawny", Palette::GREEN, "✓"},
        {"Ostrzeżenie", Palette::AMBER, "⚠"},
        {"Nieprawidłowy", Palette::RED, "✕"},
        {"Błąd", Palette::RED, "✕"},
        {"poprawny", Palette::RED, "✕"},
        {"POPRAWNY", Palette::RED, "✕"},
        {"Poprawny ", Palette::RED, "✕"},
        {"Ostrzezenie", Palette::RED, "✕"},
        {"inny", Palette::RED, "✕"},
        {"—", Palette::RED, "✕"},
        {"", Palette::RED, "✕"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.status.toStdString());
        EXPECT_EQ(status_colour(c.status), c.colour);
        EXPECT_EQ(status_symbol(c.status), c.symbol);
    }
}

// Each spec gives a key, a title and a default description, listed in grid order.
TEST(ChipTest, SpecsListTheSixChipsInGridOrder)
{
    const QList<ChipSpec> expected = {
        {"integrity", "Integralność treści",
         "Treść dokumentu nie została zmieniona od podpisania."},
        {"signature", "Podpis kryptograficzny", "Podpis kryptograficzny jest prawidłowy."},
        {"trust", "Certyfikat producenta", "Certyfikat pochodzi od Vermiko."},
        {"structure", "Ważność certyfikatu", "Certyfikat jest w okresie ważności."},
        {"encryption", "Szyfrowanie dokumentu", "Informacja o szyfrowaniu dokumentu."},
        {"coverage", "Zakres podpisu", "Zakres pliku objęty podpisem."},
    };
    EXPECT_EQ(chip_specs(), expected);
}

// Each outcome carries both words and both descriptions whatever its result, and ok alone tells
// which pair applies. The "structure" key follows certificate_currently_valid, and the encryption
// chip's descriptions differ from its spec's default.
TEST(ChipTest, OutcomesFollowEachFindingOnItsOwn)
{
    // A mix that no verdict row describes whole: each chip shows its own finding.
    VerificationResult v = genuine();
    v.signature_cryptographically_valid = false;
    v.certificate_currently_valid = false;
    v.is_encrypted = false;

    const QList<ChipOutcome> expected = {
        {"integrity", true, "Poprawna", "Nieprawidłowa",
         "Treść dokumentu nie została zmieniona od podpisania.",
         "Treść dokumentu mogła zostać zmieniona po podpisaniu."},
        {"signature", false, "Poprawna", "Nieprawidłowa", "Podpis kryptograficzny jest prawidłowy.",
         "Podpis kryptograficzny jest nieprawidłowy."},
        {"trust", true, "Vermiko", "Inny wystawca", "Certyfikat pochodzi od Vermiko.",
         "Certyfikat NIE pochodzi od Vermiko."},
        {"structure", false, "Ważny", "Wygasły", "Certyfikat jest w okresie ważności.",
         "Certyfikat jest poza okresem ważności."},
        {"encryption", false, "Zaszyfrowany", "Niezaszyfrowany", "Dokument jest zaszyfrowany.",
         "Dokument NIE jest zaszyfrowany — nietypowe dla tego produktu."},
        {"coverage", true, "Cały plik", "Niepełny",
         "Podpis obejmuje cały plik (poza samą wartością podpisu).",
         "Plik zmieniono lub uzupełniono po podpisaniu — podpis nie obejmuje całego pliku."},
    };
    EXPECT_EQ(chip_outcomes(v), expected);

    // The keys line up with the grid order of the specs.
    const QList<ChipOutcome> outcomes = chip_outcomes(genuine());
    ASSERT_EQ(outcomes.size(), chip_specs().size());
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        EXPECT_EQ(outcomes[i].key, chip_specs()[i].key);
        EXPECT_TRUE(outcomes[i].ok) << outcomes[i].key.toStdString();
    }
}

// An explicit false and an empty optional both fail a chip, so a default result with nothing found
// gives six failed chips.
TEST(ChipTest, EmptyOrFalseFindingIsTheBadOutcome)
{
    VerificationResult all_false = genuine();
    all_false.signature_cryptographically_valid = false;
    all_false.content_intact = false;
    all_false.certificate_matches_producer = false;
    all_false.certificate_currently_valid = false;
    all_false.is_encrypted = false;
    all_false.signature_covers_file = false;

    for (const VerificationResult& v : {all_false, VerificationResult{}}) {
        for (const ChipOutcome& c : chip_outcomes(v)) {
            EXPECT_FALSE(c.ok) << c.key.toStdString();
        }
    }
}

// A signing time, when present, is preferred and written in UTC. Only without one is the creation
// time used, marked as approximate and taken from the file name. A signing time that cannot be
// written gives the dash rather than falling back to the creation time.
TEST(MetadataTest, SigningDate)
{
    const QDateTime created(QDate(2025, 1, 31), QTime(14, 25, 1), Qt::UTC);
    const sys_seconds signed_at = sys_days{2025y / January / 31} + 13h + 25min + 1s;
    const struct
    {
        const char* name;
        std::optional<sys_seconds> signing_time;
        QDateTime created;
        QString expected;
    } kCases[] = {
        {"signing time, written in UTC", signed_at, QDateTime(), "31.01.2025, 13:25:01"},
        {"signing time wins over creation", signed_at, created, "31.01.2025, 13:25:01"},
        {"creation time, approximate", std::nullopt, created,
         "31.01.2025, 14:25:01 (przybliżone, z nazwy pliku)"},
        {"neither", std::nullopt, QDateTime(), "—"},
        {"signing time beyond year 9999", sys_seconds{sys_days{year{10000} / January / 1}}, created,
         "—"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        VerificationResult v = genuine();
        v.signing_time = c.signing_time;
        EXPECT_EQ(signing_date_text(v, c.created), c.expected);
    }
}

// The mechanism comes first; the hash and the key size are joined by ", " inside parentheses,
// which disappear when both are absent. A key size of 0 counts as absent, like an empty optional.
// Without a mechanism the text is just the dash, even when the hash and size are known.
TEST(MetadataTest, SignatureAlgorithm)
{
    const struct
    {
        std::string mechanism;
        std::string hash;
        std::optional<int> key_size;
        QString expected;
    } kCases[] = {
        {"RSA", "SHA-256", 3072, "RSA (SHA-256, 3072 bit)"},
        {"RSA-PSS", "", 2048, "RSA-PSS (2048 bit)"},
        {"RSA", "SHA-256", 0, "RSA (SHA-256)"},
        {"RSA", "SHA-256", std::nullopt, "RSA (SHA-256)"},
        {"RSA", "", 0, "RSA"},
        {"RSA", "", std::nullopt, "RSA"},
        {"", "SHA-256", 3072, "—"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.expected.toStdString());
        VerificationResult v;
        v.sig_mechanism = c.mechanism;
        v.hash_algorithm = c.hash;
        v.key_size_bits = c.key_size;
        EXPECT_EQ(signature_algorithm_text(v), c.expected);
    }
}

// Each helper returns its value unchanged, or the dash when the value is empty or invalid; the
// creation time uses the long date form.
TEST(MetadataTest, PlainValuesOrDash)
{
    EXPECT_EQ(created_text(QDateTime(QDate(2025, 2, 3), QTime(9, 5, 7), Qt::UTC)),
              "03.02.2025, 09:05:07");
    EXPECT_EQ(created_text(QDateTime()), "—");
    EXPECT_EQ(doc_number_text("VK-20250131-142501"), "VK-20250131-142501");
    EXPECT_EQ(doc_number_text(""), "—");
    VerificationResult v;
    EXPECT_EQ(hash_algorithm_text(v), "—");
    v.hash_algorithm = "SHA-256";
    EXPECT_EQ(hash_algorithm_text(v), "SHA-256");
}

}  // namespace
