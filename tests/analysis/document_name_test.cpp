#include "document_name.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include "analysis_test_support.h"

namespace {

// A modification time with a fraction of a second, in summer time, so a result in UTC or
// without the fraction shows.
QDateTime modified_local()
{
    return QDateTime(QDate(2021, 6, 15), QTime(10, 20, 30, 123), Qt::LocalTime);
}

QDateTime wall(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

class DocumentNameTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // A file of that name whose modification time is modified_local().
    QString make_file(const QString& name)
    {
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(analysis_test::write_bytes(path, "%PDF-1.7\n"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.setFileTime(modified_local(), QFileDevice::FileModificationTime));
        return path;
    }

    QTemporaryDir dir_;
};

TEST_F(DocumentNameTest, ModificationTimeIsLocalWallTimeWithFraction)
{
    const QString path = make_file(QStringLiteral("raport.pdf"));
    const auto [number, created] = derive_document_info(path);
    EXPECT_EQ(number, QStringLiteral("raport"));
    EXPECT_EQ(created.timeSpec(), Qt::UTC);
    EXPECT_EQ(created, QDateTime(QDate(2021, 6, 15), QTime(10, 20, 30, 123), Qt::UTC));
    // The zone of the run is not UTC: the wall time must be the local one, not the UTC one.
    EXPECT_NE(modified_local().toUTC().time(), modified_local().time());
}

TEST_F(DocumentNameTest, NamesInTheProducersScheme)
{
    const QDateTime kMtime(modified_local().date(), modified_local().time(), Qt::UTC);
    const struct
    {
        const char16_t* name;
        const char16_t* number;
        QDateTime created;
    } kCases[] = {
        {u"VK_20250131_142501.pdf", u"VK-20250131-142501", wall(2025, 1, 31, 14, 25, 1)},
        {u"VK_20250131_142501.PDF", u"VK-20250131-142501", wall(2025, 1, 31, 14, 25, 1)},
        {u"VK_20250131_142501", u"VK-20250131-142501", wall(2025, 1, 31, 14, 25, 1)},
        {u"VK_20240229_000000.pdf", u"VK-20240229-000000", wall(2024, 2, 29, 0, 0, 0)},
        {u"VK_20000229_235959.pdf", u"VK-20000229-235959", wall(2000, 2, 29, 23, 59, 59)},
        {u"VK_00010101_000000.pdf", u"VK-00010101-000000", wall(1, 1, 1, 0, 0, 0)},
        {u"VK_99991231_235959.pdf", u"VK-99991231-235959", wall(9999, 12, 31, 23, 59, 59)},
        // A date that takes local summer time's gap would be shifted by a zone; it is none.
        {u"VK_20250330_023000.pdf", u"VK-20250330-023000", wall(2025, 3, 30, 2, 30, 0)},
        // Impossible dates and times: the number is still taken, the time is the file's.
        {u"VK_20250230_120000.pdf", u"VK-20250230-120000", kMtime},
        {u"VK_20230229_120000.pdf", u"VK-20230229-120000", kMtime},
        {u"VK_19000229_120000.pdf", u"VK-19000229-120000", kMtime},
        {u"VK_20251301_120000.pdf", u"VK-20251301-120000", kMtime},
        {u"VK_20250100_120000.pdf", u"VK-20250100-120000", kMtime},
        {u"VK_20250131_240000.pdf", u"VK-20250131-240000", kMtime},
        {u"VK_20250131_236000.pdf", u"VK-20250131-236000", kMtime},
        {u"VK_20250131_235960.pdf", u"VK-20250131-235960", kMtime},
        {u"VK_00000101_000000.pdf", u"VK-00000101-000000", kMtime},
        // Decimal digits of other scripts count, at their value, and are copied as written.
        {u"VK_\u0662\u0660\u0662\u0665\u0660\u0661\u0663\u0661_\u0661\u0664\u0662\u0665\u0660"
         u"\u0661.pdf",
         u"VK-\u0662\u0660\u0662\u0665\u0660\u0661\u0663\u0661-\u0661\u0664\u0662\u0665\u0660"
         u"\u0661",
         wall(2025, 1, 31, 14, 25, 1)},
        {u"VK_\uFF12\uFF10\uFF12\uFF15\uFF10\uFF11\uFF13\uFF11_142501.pdf",
         u"VK-\uFF12\uFF10\uFF12\uFF15\uFF10\uFF11\uFF13\uFF11-142501",
         wall(2025, 1, 31, 14, 25, 1)},
        // Digits outside the BMP: one character each, though two UTF-16 units.
        {u"VK_\U0001D7D0\U0001D7CE\U0001D7D0\U0001D7D3\U0001D7CE\U0001D7CF\U0001D7D1"
         u"\U0001D7CF_142501.pdf",
         u"VK-\U0001D7D0\U0001D7CE\U0001D7D0\U0001D7D3\U0001D7CE\U0001D7CF\U0001D7D1"
         u"\U0001D7CF-142501",
         wall(2025, 1, 31, 14, 25, 1)},
        // Anything else: the stem is the number, the time is the file's.
        {u"vk_20250131_142501.pdf", u"vk_20250131_142501", kMtime},
        {u"Vk_20250131_142501.pdf", u"Vk_20250131_142501", kMtime},
        {u"VK_20250131_142501 (1).pdf", u"VK_20250131_142501 (1)", kMtime},
        {u"VK_20250131_142501.tar.pdf", u"VK_20250131_142501.tar", kMtime},
        {u"VK-20250131-142501.pdf", u"VK-20250131-142501", kMtime},
        {u"VK_2025013_142501.pdf", u"VK_2025013_142501", kMtime},
        {u"VK_20250131_1425011.pdf", u"VK_20250131_1425011", kMtime},
        {u" VK_20250131_142501.pdf", u" VK_20250131_142501", kMtime},
        {u"VK_20250131_142501.", u"VK_20250131_142501.", kMtime},
        {u".VK_20250131_142501", u".VK_20250131_142501", kMtime},
        {u".pdf", u".pdf", kMtime},
        {u"dokument", u"dokument", kMtime},
        // Numbers that are no decimal digits: superscript two, Roman numeral one.
        {u"VK_\u00B2\u00B2\u00B2\u00B20131_142501.pdf", u"VK_\u00B2\u00B2\u00B2\u00B20131_142501",
         kMtime},
        {u"VK_\u2160\u2160\u2160\u21600131_142501.pdf", u"VK_\u2160\u2160\u2160\u21600131_142501",
         kMtime},
    };
    for (const auto& c : kCases) {
        const QString name = QString::fromUtf16(c.name);
        SCOPED_TRACE(name.toStdString());
        const QString path = make_file(name);
        const auto [number, created] = derive_document_info(path);
        EXPECT_EQ(number, QString::fromUtf16(c.number));
        EXPECT_EQ(created, c.created);
        EXPECT_EQ(created.timeSpec(), Qt::UTC);
    }
}

TEST_F(DocumentNameTest, OnlyTheLastComponentIsLookedAt)
{
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("a.b/VK_20250131_142501.d")));
    const QString path = QStringLiteral("a.b/VK_20250131_142501.d/VK_20240229_000000.pdf");
    const auto [number, created] = derive_document_info(dir_.filePath(path));
    EXPECT_EQ(number, QStringLiteral("VK-20240229-000000"));
    EXPECT_EQ(created, wall(2024, 2, 29, 0, 0, 0));
}

TEST_F(DocumentNameTest, FileSystemIsAskedOnlyWhenNeeded)
{
    // A valid name needs no file at all; any other needs its modification time, which a
    // missing file does not have.
    const auto [number, created] = derive_document_info(dir_.filePath("VK_20250131_142501.pdf"));
    EXPECT_EQ(number, QStringLiteral("VK-20250131-142501"));
    EXPECT_EQ(created, wall(2025, 1, 31, 14, 25, 1));

    const auto [number2, created2] = derive_document_info(dir_.filePath("VK_20250230_120000.pdf"));
    EXPECT_EQ(number2, QStringLiteral("VK-20250230-120000"));
    EXPECT_FALSE(created2.isValid());

    const auto [number3, created3] = derive_document_info(dir_.filePath("brak.pdf"));
    EXPECT_EQ(number3, QStringLiteral("brak"));
    EXPECT_FALSE(created3.isValid());
}

}  // namespace
