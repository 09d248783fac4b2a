#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "analysis_job.h"
#include "analysis_test_support.h"
#include "worker.h"

namespace {

// Bytes 0, 1, ..., 250, 0, 1, ...: no piece of 1 MiB repeats another's alignment.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = char(i % 251);
    return bytes;
}

TEST(Sha256FileTest, KnownDigestsAroundThePieceSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Digests computed once with another tool (Python's hashlib) over the same bytes.
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* digest;
    } kCases[] = {
        {"empty", QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", QByteArray("abc"),
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"one piece exactly", pattern(1'048'576),
         "631b84027d6b9e52b539c4e8373622d23032dfadc64d60af87339c9037e4f769"},
        {"one piece and a byte", pattern(1'048'577),
         "5769f52bc3eef28afa39c6fc68cadb7d0bd69812ae3a3d71452f519ec3c7aa56"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(analysis_test::write_bytes(path, c.bytes));
        QString failure = QStringLiteral("untouched");
        EXPECT_EQ(sha256_file(path, &failure), QString::fromLatin1(c.digest));
        EXPECT_EQ(failure, QStringLiteral("untouched"));
    }
    // Several pieces, checked against a one-shot digest of the same bytes.
    const QByteArray large = pattern(3 * 1'048'576 + 12'345);
    const QString path = dir.filePath("large");
    ASSERT_TRUE(analysis_test::write_bytes(path, large));
    EXPECT_EQ(sha256_file(path), analysis_test::one_shot_sha256(large));
}

// The analysis takes the file's digest from the verifier's own reading (hashed on a helper
// thread above 256 KiB): it must be the plain digest of the file at every size around the
// pieces.
TEST(Sha256FileTest, AnalysisRecordsTheDigestOfTheWholeFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const qsizetype size : {qsizetype(9), qsizetype(262'144), qsizetype(262'145),
                                 qsizetype(1'048'575), qsizetype(1'048'576), qsizetype(1'048'577),
                                 qsizetype(5 * 1'048'576 + 77)}) {
        SCOPED_TRACE(size);
        QByteArray bytes = pattern(size);
        bytes.replace(0, 9, "%PDF-1.7\n");
        const QString path = dir.filePath(QStringLiteral("doc-%1.pdf").arg(size));
        ASSERT_TRUE(analysis_test::write_bytes(path, bytes));
        const auto outcome = analysis_detail::analyse(path);
        ASSERT_TRUE(std::holds_alternative<AnalysisResult>(outcome));
        const AnalysisResult& r = std::get<AnalysisResult>(outcome);
        EXPECT_EQ(r.size, size);
        EXPECT_EQ(r.sha256, analysis_test::one_shot_sha256(bytes));
        EXPECT_FALSE(r.verification.signature_present);
    }
}

TEST(Sha256FileTest, UnreadablePathsGiveTheirDescription)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath("brak.pdf");
    QString failure;
    EXPECT_EQ(sha256_file(missing, &failure), QString());
    EXPECT_EQ(failure, analysis_test::open_failure(missing));
    EXPECT_FALSE(failure.isEmpty());

    // A folder is no file to read.
    failure.clear();
    EXPECT_EQ(sha256_file(dir.path(), &failure), QString());
    EXPECT_EQ(failure, QString::fromUtf16(analysis_detail::kNotRegularFile));

    // Without a place for the reason, the failure is still an empty digest.
    EXPECT_EQ(sha256_file(missing), QString());

#ifdef Q_OS_UNIX
    // A device has no end: it is refused, not read forever.
    if (QFile::exists("/dev/zero")) {
        failure.clear();
        EXPECT_EQ(sha256_file(QStringLiteral("/dev/zero"), &failure), QString());
        EXPECT_EQ(failure, QString::fromUtf16(analysis_detail::kNotRegularFile));
    }
#endif
}

}  // namespace
