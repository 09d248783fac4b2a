#pragma once

#include <QObject>
#include <QString>

#include "analysis_result.h"

// The resource folder: the folder of the executable, holding assets/ and trust/.
// Fixed for the run; safe to call from any thread once the application object exists.
QString base_path();

// The path of the producer's trusted certificate: base_path()/trust/vermiko.crt.
QString trusted_certificate_path();

// SHA-256 of the whole file as 64 lower-case hex digits, read in pieces of 1 MiB.
// Returns an empty string and sets `*failure` when the file cannot be read.
QString sha256_file(const QString& path, QString* failure = nullptr);

// One analysis of one file, run on a worker thread. Emits exactly one of done/error.
class Worker : public QObject
{
    Q_OBJECT
public:
    Worker() = default;

public slots:
    void run(const QString& path);

signals:
    void done(const AnalysisResult& result);
    void error(const QString& message);
};

// Replaces the resource folder for the rest of the run (tests and tools); call it before
// any verification starts.
void set_base_path(const QString& folder);
