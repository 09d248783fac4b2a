#pragma once

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <ostream>
#include <string>
#include <vector>

#include "analysis_job.h"
#include "fixtures.h"
#include "worker.h"

namespace analysis_test {

// Writes a file whole; the test fails loudly through the returned flag.
inline bool write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(bytes) == bytes.size();
}

inline QByteArray to_qbytes(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// An independent one-shot digest to compare the streamed one against.
inline QString one_shot_sha256(const QByteArray& bytes)
{
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()), md);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(md), sizeof md).toHex());
}

// The description the system gives for opening `path`, for comparing failure texts.
inline QString open_failure(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) return QString();
    return file.errorString();
}

// The texts the job reports for a document it cannot take.
inline const QString kBadHeader = QStringLiteral("Plik nie ma prawidłowego nagłówka PDF.");
inline const QString kNotRegular = QString::fromUtf16(analysis_detail::kNotRegularFile);
inline const std::string kNotFound =
    "Nie znaleziono struktury podpisu (/ByteRange, /Contents) w dokumencie.";

// A resource folder holding the producer's certificate, made the worker's base for the test,
// and a folder for the documents under test.
class DocumentFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(resources_.isValid());
        ASSERT_TRUE(docs_.isValid());
        fixtures::install_producer_certificate(analysis_detail::to_fs_path(resources_.path()));
        set_base_path(resources_.path());
    }
    void TearDown() override { set_base_path(QCoreApplication::applicationDirPath()); }

    QString write_sample(const QString& name, fixtures::Sample which)
    {
        const QString path = docs_.filePath(name);
        fixtures::write_file(analysis_detail::to_fs_path(path), fixtures::sample(which));
        return path;
    }

    QTemporaryDir resources_;
    QTemporaryDir docs_;
};

}  // namespace analysis_test

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
