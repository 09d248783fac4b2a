#include "report_text.h"

#include <optional>

#include "formatting.h"
#include "verdict.h"

namespace {

// Without an error the verifier sets every finding; should one still be empty, it has not
// passed, and the report must not claim otherwise.
QString finding_text(const std::optional<bool>& finding)
{
    return finding.value_or(false) ? QStringLiteral("True") : QStringLiteral("False");
}

// A name or path as one line: a line break or other control character in it (possible in
// file names outside Windows) would add lines to the report, even ones that read like
// findings, so each is written as U+FFFD.
QString one_line(QString text)
{
    for (QChar& c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph) {
            c = QChar::ReplacementCharacter;
        }
    }
    return text;
}

}  // namespace

QString default_report_name(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const bool cut = dot > 0 && dot < name.size() - 1;
    return (cut ? name.left(dot) : name) + QStringLiteral("_raport_weryfikacji.txt");
}

QStringList report_lines(const AnalysisResult& result, const QDateTime& now)
{
    const VerificationResult& v = result.verification;
    QStringList lines = {
        QStringLiteral("Raport weryfikacji — Vermiko"),
        QStringLiteral("Wygenerowano: ") + format_date_time(now),
        QString(),
        QStringLiteral("Plik: ") + one_line(result.name),
        QStringLiteral("Ścieżka: ") + one_line(result.path),
        QStringLiteral("Rozmiar: ") + human_size(result.size),
        QStringLiteral("SHA-256 (całego pliku): ") + result.sha256,
        QStringLiteral("Numer dokumentu (z nazwy pliku): ") + doc_number_text(result.doc_number),
        QString(),
        QStringLiteral("Status weryfikacji (bez podawania hasła dokumentu):"),
    };
    if (!v.error.empty()) {
        lines << QStringLiteral("  BŁĄD: ") + QString::fromStdString(v.error);
        return lines;
    }
    lines << QStringLiteral("  Podpis kryptograficzny poprawny: ") +
                 finding_text(v.signature_cryptographically_valid)
          << QStringLiteral("  Integralność treści (niezmieniona od podpisania): ") +
                 finding_text(v.content_intact)
          << QStringLiteral("  Certyfikat pochodzi od Vermiko: ") +
                 finding_text(v.certificate_matches_producer)
          << QStringLiteral("  Certyfikat w okresie ważności: ") +
                 finding_text(v.certificate_currently_valid)
          << QStringLiteral("  Dokument zaszyfrowany: ") + finding_text(v.is_encrypted)
          << QStringLiteral("  Podpis obejmuje cały plik: ") +
                 finding_text(v.signature_covers_file);
    return lines;
}

QByteArray report_bytes(const QStringList& lines)
{
#ifdef Q_OS_WIN
    const QString separator = QStringLiteral("\r\n");
#else
    const QString separator = QStringLiteral("\n");
#endif
    // QString::toUtf8 never writes a byte-order mark.
    return lines.join(separator).toUtf8();
}
