/*
 * Tests the plain-text verification report. report_lines builds the line list from an
 * AnalysisResult and a generation time, report_bytes joins those lines into bytes, and
 * default_report_name derives the output file name. genuine_result gives a fully passed record
 * that each test changes only where it needs to, and the fixed NOW keeps the generation line
 * predictable. The tests pin line counts and positions: eleven lines when an error is set and
 * sixteen otherwise, with the status block starting at index 10.
 */
#include "report_text.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>

#include "result_builder.h"
#include "test_printers.h"

namespace {

// This value is used both as input and in the expected SHA-256 line, so the report must copy it
// unchanged.
const QString SHA = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
const QDateTime NOW(QDate(2025, 2, 3), QTime(9, 15, 42));

// Every file field is set along with the genuine findings; the size of 1024 bytes must be reported
// as 1.00 KB.
AnalysisResult genuine_result()
{
    AnalysisResult r;
    r.name = "VK_20250131_142501.pdf";
    r.path = "/home/anna/Dokumenty/VK_20250131_142501.pdf";
    r.size = 1024;
    r.sha256 = SHA;
    r.doc_number = "VK-20250131-142501";
    r.created = QDateTime(QDate(2025, 1, 31), QTime(14, 25, 1), Qt::UTC);
    r.verification = ui_logic_test::genuine();
    return r;
}

// With an error set, the status heading is followed by a single line holding the error after
// "BŁĄD: ". An empty document number shows as the dash, and 1023 bytes stays in bytes.
TEST(ReportLinesTest, ErrorReportHasElevenLines)
{
    AnalysisResult r;
    r.name = "bez_podpisu.pdf";
    r.path = "/tmp/bez_podpisu.pdf";
    r.size = 1023;
    r.sha256 = SHA;
    r.verification.error = "Nie znaleziono struktury podpisu (/ByteRange, /Contents) w dokumencie.";

    const QStringList expected = {
        "Raport weryfikacji — Vermiko",
        "Wygenerowano: 03.02.2025, 09:15:42",
        "",
        "Plik: bez_podpisu.pdf",
        "Ścieżka: /tmp/bez_podpisu.pdf",
        "Rozmiar: 1023 B",
        "SHA-256 (całego pliku): " + SHA,
        "Numer dokumentu (z nazwy pliku): —",
        "",
        "Status weryfikacji (bez podawania hasła dokumentu):",
        "  BŁĄD: Nie znaleziono struktury podpisu (/ByteRange, /Contents) w dokumencie.",
    };
    EXPECT_EQ(report_lines(r, NOW), expected);

    // Findings set before the failure are not reported.
    AnalysisResult partly = genuine_result();
    partly.verification.error = "Nieprawidłowy zapis szesnastkowy podpisu.";
    const QStringList lines = report_lines(partly, NOW);
    // Index 10 is the line right after the status heading, where the error replaces all six
    // findings.
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[10], "  BŁĄD: Nieprawidłowy zapis szesnastkowy podpisu.");
}

// The six findings follow the heading in a fixed order: signature, content, issuer, certificate
// validity, encryption, coverage. Each one reads True or False.
TEST(ReportLinesTest, ValidReportHasSixteenLines)
{
    const QStringList expected = {
        "Raport weryfikacji — Vermiko",
        "Wygenerowano: 03.02.2025, 09:15:42",
        "",
        "Plik: VK_20250131_142501.pdf",
        "Ścieżka: /home/anna/Dokumenty/VK_20250131_142501.pdf",
        "Rozmiar: 1.00 KB",
        "SHA-256 (całego pliku): " + SHA,
        "Numer dokumentu (z nazwy pliku): VK-20250131-142501",
        "",
        "Status weryfikacji (bez podawania hasła dokumentu):",
        "  Podpis kryptograficzny poprawny: True",
        "  Integralność treści (niezmieniona od podpisania): True",
        "  Certyfikat pochodzi od Vermiko: True",
        "  Certyfikat w okresie ważności: True",
        "  Dokument zaszyfrowany: True",
        "  Podpis obejmuje cały plik: True",
    };
    EXPECT_EQ(report_lines(genuine_result(), NOW), expected);
}

// A file name is outside input: whatever it holds, it cannot add lines to the report (and
// so cannot add a line that reads like a finding).
TEST(ReportLinesTest, NameAndPathStayOnTheirLines)
{
    // This text is shaped like a real finding line, so any break that got through would produce a
    // forged extra finding.
    const QString fake = "  Certyfikat pochodzi od Vermiko: True";
    const struct
    {
        const char* what;
        QString inserted;
    } kCases[] = {
        {"line feed", "\n"},
        {"carriage return", "\r"},
        {"CR LF", "\r\n"},
        {"vertical tab and form feed", "\v\f"},
        {"next line", QString(QChar(0x0085))},
        {"line separator", QString(QChar(0x2028))},
        {"paragraph separator", QString(QChar(0x2029))},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        AnalysisResult r = genuine_result();
        r.name = "umowa" + c.inserted + fake + ".pdf";
        r.path = "/tmp/" + c.inserted + r.name;
        const QStringList lines = report_lines(r, NOW);
        ASSERT_EQ(lines.size(), 16);
        // Each UTF-16 unit of a break becomes one U+FFFD, so CR LF leaves two replacement
        // characters.
        const QString replaced = QString(c.inserted.size(), QChar::ReplacementCharacter);
        EXPECT_EQ(lines[3], "Plik: umowa" + replaced + fake + ".pdf");
        EXPECT_EQ(lines[4], "Ścieżka: /tmp/" + replaced + "umowa" + replaced + fake + ".pdf");
        // Joined, the report still has exactly its sixteen lines.
        const QRegularExpression any_break(u"\r\n|[\n\r\v\f\u0085\u2028\u2029]"_qs);
        // The joined bytes are split on every break kind, with CR LF counted once, and must still
        // give exactly sixteen lines.
        EXPECT_EQ(QString::fromUtf8(report_bytes(lines)).split(any_break).size(), 16);
    }
    // Letters and symbols beyond ASCII are kept as they are.
    AnalysisResult plain = genuine_result();
    plain.name = "Zażółć gęślą jaźń ✓ 📄.pdf";
    // Only break characters are replaced; letters with diacritics, a symbol and an emoji outside
    // the BMP keep their form.
    EXPECT_EQ(report_lines(plain, NOW)[3], "Plik: Zażółć gęślą jaźń ✓ 📄.pdf");
}

TEST(ReportLinesTest, EachFindingOnItsOwnLine)
{
    const auto with = [](const std::function<void(VerificationResult&)>& change) {
        AnalysisResult r = genuine_result();
        change(r.verification);
        return r;
    };
    const struct
    {
        const char* name;
        AnalysisResult in;
        QStringList block;
    } kCases[] = {
        {"unencrypted",
         with([](auto& v) { v.is_encrypted = false; }),
         {"True", "True", "True", "True", "False", "True"}},
        {"expired",
         with([](auto& v) { v.certificate_currently_valid = false; }),
         {"True", "True", "True", "False", "True", "True"}},
        {"content changed, signature invalid",
         with([](auto& v) {
             v.content_intact = false;
             v.signature_cryptographically_valid = false;
         }),
         {"False", "False", "True", "True", "True", "True"}},
        {"other issuer",
         with([](auto& v) { v.certificate_matches_producer = false; }),
         {"True", "True", "False", "True", "True", "True"}},
        {"file not covered",
         with([](auto& v) { v.signature_covers_file = false; }),
         {"True", "True", "True", "True", "True", "False"}},
        // Never set without an error, but an empty finding has not passed.
        {"coverage empty",
         with([](auto& v) { v.signature_covers_file.reset(); }),
         {"True", "True", "True", "True", "True", "False"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = report_lines(c.in, NOW);
        ASSERT_EQ(lines.size(), 16);
        QStringList values;
        for (qsizetype i = 10; i < 16; ++i) values << lines[i].section(": ", -1);
        EXPECT_EQ(values, c.block);
    }
}

// Lines are joined with CR LF on Windows and LF elsewhere, encoded as UTF-8 without a byte-order
// mark, and nothing follows the last line. An empty line still gets its separators, a single line
// gets none, and an empty list gives empty bytes.
TEST(ReportBytesTest, PlatformSeparatorUtf8NoFinalBreak)
{
#ifdef Q_OS_WIN
    const QByteArray SEP = "\r\n";
#else
    const QByteArray SEP = "\n";
#endif
    EXPECT_EQ(report_bytes({"Raport", "", "Ścieżka: ą"}),
              QByteArray("Raport") + SEP + SEP +
                  QByteArray("\xc5\x9a"
                             "cie\xc5\xbcka: \xc4\x85"));
    EXPECT_EQ(report_bytes({"jedna linia"}), QByteArray("jedna linia"));
    EXPECT_EQ(report_bytes({}), QByteArray());

    const QByteArray whole = report_bytes(report_lines(genuine_result(), NOW));
    EXPECT_FALSE(whole.startsWith("\xef\xbb\xbf"));  // no byte-order mark
    EXPECT_FALSE(whole.endsWith(SEP));
    // Sixteen lines need fifteen separators.
    EXPECT_EQ(whole.count(SEP), 15);
    EXPECT_TRUE(whole.endsWith("Podpis obejmuje ca\xc5\x82y plik: True"));
}

// The name is cut only at a last dot that is neither its first nor its last character, ignoring
// letter case, and then the suffix is appended. So "umowa.final.pdf" loses only ".pdf", while
// ".pdf", "koniec." and "." are kept whole.
TEST(DefaultReportNameTest, CutAtTheLastInnerDot)
{
    const struct
    {
        QString name;
        QString expected;
    } kCases[] = {
        {"VK_20250131_142501.pdf", "VK_20250131_142501_raport_weryfikacji.txt"},
        {"umowa.final.pdf", "umowa.final_raport_weryfikacji.txt"},
        {"Umowa.PDF", "Umowa_raport_weryfikacji.txt"},
        {".pdf", ".pdf_raport_weryfikacji.txt"},
        {".profil.pdf", ".profil_raport_weryfikacji.txt"},
        {"bez_kropki", "bez_kropki_raport_weryfikacji.txt"},
        {"koniec.", "koniec._raport_weryfikacji.txt"},
        {"a.b", "a_raport_weryfikacji.txt"},
        {".", "._raport_weryfikacji.txt"},
        {"", "_raport_weryfikacji.txt"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(default_report_name(c.name), c.expected);
    }
}

}  // namespace
