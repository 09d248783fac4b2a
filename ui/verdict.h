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
    QString status;  // "Poprawny", "Ostrzeżenie", "Nieprawidłowy" or "Błąd"
    bool is_error = false;  // the error row: chips stay waiting
};

// The first matching row of the verdict table.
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
};

// The chips in grid order with their titles and waiting-state descriptions.
struct ChipSpec
{
    QString key;
    QString title;
    QString default_desc;
};
const QList<ChipSpec>& chip_specs();

// The outcome of every chip, in grid order, for a verdict other than the error verdict.
QList<ChipOutcome> chip_outcomes(const VerificationResult& v);

// Status word to colour and symbol ("✓"/GREEN, "⚠"/AMBER, anything else "✕"/RED).
QString status_colour(const QString& status);
QString status_symbol(const QString& status);

// Metadata texts of the result panel.
QString signing_date_text(const VerificationResult& v, const QDateTime& created);
QString signature_algorithm_text(const VerificationResult& v);
QString created_text(const QDateTime& created);  // "—" when invalid
