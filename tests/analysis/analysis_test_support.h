#pragma once

#include <openssl/sha.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <ostream>
#include <string>
#include <vector>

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

}  // namespace analysis_test

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
