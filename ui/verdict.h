#pragma once
// Findings to verdict, chip outcomes and the texts of the result panel: pure functions,
// no widgets, so that tests call them directly.

#include <QDateTime>
#include <QList>
#include <QString>

#include "analysis_result.h"

struct Verdict
{
    QString glyph;
    QString title;
    QString colour;
    QString note;
    QString status;         // "Poprawny", "Ostrzeżenie", "Nieprawidłowy" or "Błąd"
    bool is_error = false;  // the error row: chips stay waiting

    bool operator==(const Verdict&) const = default;
};

// The first matching row of the verdict table, tried from the top: the error; everything
// passed ("Poprawny" needs the four findings and `signature_covers_file` all true); content
// changed; signature not covering the whole file; signature invalid; another issuer; and
// otherwise the certificate outside its validity. An empty finding counts as false.
Verdict verdict_for(const VerificationResult& v);

// What one chip shows for a finding.
struct ChipOutcome
{
    QString key;
    bool ok = false;  // an empty finding counts as false
    QString word_ok;
    QString word_bad;
    QString desc_ok;
    QString desc_bad;

    bool operator==(const ChipOutcome&) const = default;
};

// The six chips in grid order (chip i sits in row i / 3, column i % 3): integrity,
// signature, trust, structure, encryption, coverage; with their titles and waiting-state
// descriptions.
struct ChipSpec
{
    QString key;
    QString title;
    QString default_desc;

    bool operator==(const ChipSpec&) const = default;
};
const QList<ChipSpec>& chip_specs();

// The outcome of every chip, in grid order, for a verdict other than the error verdict.
QList<ChipOutcome> chip_outcomes(const VerificationResult& v);

// Status word to colour and symbol ("✓"/GREEN, "⚠"/AMBER, anything else "✕"/RED).
QString status_colour(const QString& status);
QString status_symbol(const QString& status);

// Metadata texts of the result panel.
// The signing time, written in UTC ("—" when its year does not fit four digits); without
// one, `created` followed by " (przybliżone, z nazwy pliku)"; "—" without either.
QString signing_date_text(const VerificationResult& v, const QDateTime& created);
// "RSA (SHA-256, 3072 bit)": the mechanism, then in brackets the hash algorithm and the key
// size when known (a size of 0 is left out); the mechanism alone without either; "—" without
// a mechanism.
QString signature_algorithm_text(const VerificationResult& v);
QString created_text(const QDateTime& created);            // "—" when invalid
QString doc_number_text(const QString& doc_number);        // "—" when empty
QString hash_algorithm_text(const VerificationResult& v);  // "—" when empty
