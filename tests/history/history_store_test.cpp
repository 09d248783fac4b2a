/*
 * Tests for the history store and for history_file_path, each run against temporary APPDATA and
 * HOME folders that the fixture swaps in and restores. Most tests build a store, add or clear
 * entries, then compare the file's bytes with text put together by join_lines in the exact layout
 * expected. That layout uses a two-space indent, puts the newest entry first and has no trailing
 * line break. Other tests check what loading keeps unchanged and how unusable files are set aside
 * on the first change. They also cover the limit that an addition enforces, and failures to write
 * that leave entries only in memory. The last test kills a child writer mid-write and checks that
 * the file still holds a whole list.
 */
#include "history_store.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <initializer_list>
#include <string>

using nlohmann::ordered_json;

namespace {

#ifdef Q_OS_WIN
// On Windows the expected layout separates lines with CR LF; elsewhere with LF alone.
const std::string EOL = "\r\n";
#else
const std::string EOL = "\n";
#endif

// Puts EOL only between lines, so the result never ends in a line break: {"[", "]"} gives "[\n]"
// off Windows, and an empty list gives "".
std::string join_lines(std::initializer_list<std::string> lines)
{
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty()) text += EOL;
        text += line;
    }
    return text;
}

// A file that cannot be opened reads as empty, so a missing file and an empty file compare equal;
// tests that must tell them apart use QFileInfo instead.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// ASSERT_ inside a void helper only returns from this helper, so the calling test goes on after a
// failed write.
void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

std::string file_text(const QString& path)
{
    return read_file(path).toStdString();
}

// Only ever used as a string value, both in entries and in the expected text built from them.
const std::string SHA256 = "3f7a1c9e0b2d4f6a8c1e3b5d7f9a0c2e4b6d8f1a3c5e7b9d0f2a4c6e8b1d3f5a";

// The entry that the file-layout example is made of.
ordered_json example_entry()
{
    // ordered_json keeps members in insertion order, which is the order the byte-exact layout test
    // expects them to be written in.
    return ordered_json{
        {"name", "VK_20250131_142501.pdf"},
        {"path", "C:\\Users\\uzytkownik\\Dokumenty\\VK_20250131_142501.pdf"},
        {"sha256", SHA256},
        {"status", "Poprawny"},
        {"verified_at", "2025-02-03T09:15:42"},
        {"doc_number", "VK-20250131-142501"},
    };
}

// The example entry as the file lays it out, without the brackets of the array around it.
std::string example_entry_text()
{
    // The backslashes appear doubled because this is the JSON-escaped form of the path. The
    // closing brace has no comma, so a caller that puts another entry after this one writes "  },"
    // itself.
    return join_lines({
        R"(  {)",
        R"(    "name": "VK_20250131_142501.pdf",)",
        R"(    "path": "C:\\Users\\uzytkownik\\Dokumenty\\VK_20250131_142501.pdf",)",
        R"(    "sha256": ")" + SHA256 + R"(",)",
        R"(    "status": "Poprawny",)",
        R"(    "verified_at": "2025-02-03T09:15:42",)",
        R"(    "doc_number": "VK-20250131-142501")",
        R"(  })",
    });
}

// Every test gets its own APPDATA and HOME, so no test reads or writes a real history.
class HistoryStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each QTemporaryDir makes its folder when the fixture is built and removes it with the
        // fixture; isValid fails if that creation did not work.
        ASSERT_TRUE(appdata_.isValid());
        ASSERT_TRUE(home_.isValid());
        saved_appdata_ = qgetenv("APPDATA");
        // qgetenv gives an empty array both for an unset and for an empty variable, so whether
        // APPDATA existed is kept separately for TearDown to restore exactly.
        had_appdata_ = qEnvironmentVariableIsSet("APPDATA");
        saved_home_ = qgetenv("HOME");
        qputenv("APPDATA", QFile::encodeName(appdata_.path()));
        qputenv("HOME", QFile::encodeName(home_.path()));
    }

    void TearDown() override
    {
        if (had_appdata_)
            qputenv("APPDATA", saved_appdata_);
        else
            qunsetenv("APPDATA");
        qputenv("HOME", saved_home_);
    }

    // Built with forward slashes, which is why paths that come from the store are passed through
    // fromNativeSeparators before they are compared.
    QString folder() const { return QDir(appdata_.path()).filePath("VermikoWeryfikator"); }
    QString file() const { return QDir(folder()).filePath("historia_weryfikacji.json"); }

    // Puts `bytes` where the store will look for its history.
    void put_history(const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(folder()));
        write_file(file(), bytes);
    }

    // Files beside the history whose names mark them as set aside.
    QStringList set_aside_files() const
    {
        // The suffix is a yyyyMMdd-HHmmss time, so sorting by name also sorts the set-aside files
        // by the time they were made.
        return QDir(folder()).entryList({"historia_weryfikacji.json.uszkodzony-*"}, QDir::Files,
                                        QDir::Name);
    }

    QTemporaryDir appdata_;
    QTemporaryDir home_;
    QByteArray saved_appdata_;
    QByteArray saved_home_;
    bool had_appdata_ = false;
};

TEST_F(HistoryStoreTest, PathFollowsAppdataAndFallsBackToHome)
{
    // Without a usable APPDATA, the store is expected to fall back to this path under HOME.
    const QString home_file =
        QDir(home_.path()).filePath(".local/share/VermikoWeryfikator/historia_weryfikacji.json");
    const struct
    {
        const char* name;
        bool set;
        QByteArray value;
        QString expected;
    } cases[] = {
        {"APPDATA set", true, QFile::encodeName(appdata_.path()), file()},
        {"APPDATA empty", true, QByteArray(), home_file},
        {"APPDATA unset", false, QByteArray(), home_file},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.set)
            qputenv("APPDATA", c.value);
        else
            qunsetenv("APPDATA");
        // history_file_path is expected to create the folder but not the file, which the next two
        // checks confirm for every case.
        const QString path = history_file_path();
        EXPECT_EQ(QDir::fromNativeSeparators(path), c.expected);
        EXPECT_TRUE(QFileInfo(QFileInfo(c.expected).path()).isDir());
        EXPECT_FALSE(QFileInfo::exists(c.expected));
        // A folder that already exists is no failure.
        EXPECT_EQ(history_file_path(), path);
    }
}

// Constructing a store creates the folder but writes nothing; the file first appears with the
// first addition.
TEST_F(HistoryStoreTest, ConstructionCreatesFolderButNoFile)
{
    ASSERT_FALSE(QFileInfo::exists(folder()));
    HistoryStore store;
    EXPECT_EQ(QDir::fromNativeSeparators(store.path), file());
    EXPECT_TRUE(QFileInfo(folder()).isDir());
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_TRUE(store.entries().empty());

    store.add(example_entry());
    EXPECT_TRUE(QFileInfo(file()).isFile());
    ASSERT_EQ(store.entries().size(), 1u);
    EXPECT_EQ(store.entries()[0], example_entry());
}

TEST_F(HistoryStoreTest, OneEntryMatchesTheDocumentedLayoutByteForByte)
{
    HistoryStore store;
    store.add(example_entry());
    // The whole file is "[", the entry, "]" joined by EOL, with no line break after the closing
    // bracket.
    const std::string expected = join_lines({R"([)", example_entry_text(), R"(])"});
    EXPECT_EQ(file_text(file()), expected);
}

TEST_F(HistoryStoreTest, TwoEntriesNewestFirstWithPolishLetters)
{
    HistoryStore store;
    store.add(example_entry());
    store.add(ordered_json{
        {"name", "Umowa_źródło.pdf"},
        {"path", "/home/użytkownik/Umowa_źródło.pdf"},
        {"sha256", SHA256},
        {"status", "Ostrzeżenie"},
        {"verified_at", "2025-02-04T23:59:59"},
        {"doc_number", ""},
    });
    const std::string expected = join_lines({
        R"([)",
        R"(  {)",
        R"(    "name": "Umowa_źródło.pdf",)",
        R"(    "path": "/home/użytkownik/Umowa_źródło.pdf",)",
        R"(    "sha256": ")" + SHA256 + R"(",)",
        R"(    "status": "Ostrzeżenie",)",
        R"(    "verified_at": "2025-02-04T23:59:59",)",
        R"(    "doc_number": "")",
        R"(  },)",
        example_entry_text(),
        R"(])",
    });
    const QByteArray bytes = read_file(file());
    EXPECT_EQ(bytes.toStdString(), expected);
    // These three bytes are the UTF-8 byte-order mark, which the writer must not emit.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
}

TEST_F(HistoryStoreTest, StringsAreEscapedOnlyWhereNeeded)
{
    // Each case gives the value, the quoted text expected in the file and, through the reload,
    // checks that the value comes back unchanged.
    const struct
    {
        const char* name;
        std::string value;
        std::string written;
    } cases[] = {
        {"Polish letters as themselves", "Umowa_źródło.pdf", R"("Umowa_źródło.pdf")"},
        {"other non-ASCII as itself", "€ 😀 \u00a0", "\"€ 😀 \u00a0\""},
        {"backslashes doubled", R"(C:\a\b.pdf)", R"("C:\\a\\b.pdf")"},
        {"quotation mark", "a\"b", R"("a\"b")"},
        {"solidus not escaped", "a/b", R"("a/b")"},
        {"named controls", "\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {"other controls in lower-case hex", std::string("\x00\x01\x1b\x1f", 4),
         R"("\u0000\u0001\u001b\u001f")"},
        {"DEL is not below U+0020", "\x7f", "\"\x7f\""},
        {"empty", "", R"("")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file first makes the new store start empty, so the file holds only this
        // case's single entry.
        QFile::remove(file());
        HistoryStore store;
        store.add(ordered_json{{"name", c.value}});
        EXPECT_EQ(file_text(file()),
                  join_lines({"[", "  {", "    \"name\": " + c.written, "  }", "]"}));
        HistoryStore reloaded;
        ASSERT_EQ(reloaded.entries().size(), 1u);
        EXPECT_EQ(reloaded.entries()[0]["name"].get<std::string>(), c.value);
    }
}

TEST_F(HistoryStoreTest, HandEditedValuesAreWrittenBackUnchanged)
{
    // Already in the written layout, so the rest of the file must come back byte for byte.
    const std::string edited = join_lines({
        R"([)",
        R"(  {)",
        R"(    "status": "Poprawny",)",
        R"(    "name": "a.pdf",)",
        R"(    "note": "extra member, members in another order")",
        R"(  },)",
        R"(  42,)",
        R"(  -7,)",
        R"(  0.1,)",
        R"(  -2.5e-05,)",
        R"(  1000.0,)",
        R"(  18446744073709551615,)",
        R"(  -9223372036854775808,)",
        R"(  true,)",
        R"(  false,)",
        R"(  null,)",
        R"(  "text",)",
        R"(  [],)",
        R"(  {},)",
        R"(  [)",
        R"(    1,)",
        R"(    [)",
        R"(      {)",
        R"(        "deep": null,)",
        R"(        "list": [)",
        R"(          true)",
        R"(        ])",
        R"(      })",
        R"(    ])",
        R"(  ],)",
        R"(  {)",
        R"(    "z": {},)",
        R"(    "a": [],)",
        R"(    "m": 3)",
        R"(  })",
        R"(])",
    });
    // The file already has the written layout, so after one addition only the new entry's lines at
    // the top may differ; number forms such as 1000.0, -2.5e-05 and the 64-bit extremes must be
    // written back exactly as they were.
    put_history(QByteArray::fromStdString(edited));
    {
        // The store lives in its own block so it is gone before the file is read, which shows the
        // file was written by the add, not at destruction.
        HistoryStore store;
        // Sixteen top-level elements: one object, thirteen scalars and empty containers, one
        // nested array and one object at the end.
        EXPECT_EQ(store.entries().size(), 16u);
        store.add(ordered_json{{"name", "b.pdf"}});
    }
    // edited.substr(1) drops only the opening "[" and keeps the EOL after it, so the new entry
    // followed by "," sits directly before the old first element.
    const std::string expected =
        join_lines({"[", "  {", R"(    "name": "b.pdf")", "  },"}) + edited.substr(1);
    EXPECT_EQ(file_text(file()), expected);
    // A valid file is never set aside, even when it contains elements that are not objects.
    EXPECT_TRUE(set_aside_files().isEmpty());
}

TEST_F(HistoryStoreTest, CompactFileIsRewrittenInLayoutWithSameValues)
{
    // A compact file is reformatted on the next write: members keep the order b, a, c, the escaped
    // letter is written as itself, and the escaped solidus becomes a plain "/".
    put_history(R"([{"b":1,"a":[true,null,{}],"c":"\u017a\/"}])");
    HistoryStore store;
    store.add(ordered_json{{"n", 1}});
    EXPECT_EQ(file_text(file()), join_lines({
                                     R"([)",
                                     R"(  {)",
                                     R"(    "n": 1)",
                                     R"(  },)",
                                     R"(  {)",
                                     R"(    "b": 1,)",
                                     R"(    "a": [)",
                                     R"(      true,)",
                                     R"(      null,)",
                                     R"(      {})",
                                     R"(    ],)",
                                     R"(    "c": "ź/")",
                                     R"(  })",
                                     R"(])",
                                 }));
}

std::string nested(int depth)
{
    // depth opening brackets followed by as many closing ones: nested(2) is "[[]]", an array
    // nested two deep.
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST_F(HistoryStoreTest, UnusableFileGivesEmptyHistoryAndIsSetAsideOnFirstChange)
{
    // Every content here is rejected: not an array, broken syntax, a byte-order mark, bad or
    // overlong UTF-8, an encoded or lone surrogate, UTF-16, extra text after the array,
    // non-standard JSON, an out-of-range number, or nesting past 512.
    const struct
    {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"object", "{}"},
        {"number", "5"},
        {"null", "null"},
        {"string", R"("[]")"},
        {"cut-off array", "[1, 2"},
        {"byte-order mark before a valid array", "\xEF\xBB\xBF[{\"name\": \"a.pdf\"}]"},
        {"byte-order mark before an empty array", "\xEF\xBB\xBF[]"},
        {"invalid UTF-8 in a string", "[\"\xFF\"]"},
        {"overlong UTF-8", "[\"\xC0\xAF\"]"},
        {"UTF-8 encoded surrogate", "[\"\xED\xA0\x80\"]"},
        {"UTF-16 text", QByteArray("[\0]\0", 4)},
        {"lone escaped surrogate", R"(["\ud800"])"},
        {"only white space", " \n"},
        {"text after the array", "[] x"},
        {"two arrays", "[][]"},
        {"comment", "[] // note"},
        {"trailing comma", "[1,]"},
        {"single quotes", "['a']"},
        {"number too large", "[1e400]"},
        {"nested deeper than the writer allows", QByteArray::fromStdString(nested(513))},
        {"nested very deep", QByteArray::fromStdString(nested(200000))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the whole folder clears set-aside files from the previous case, so exactly one
        // is expected each time.
        QDir(folder()).removeRecursively();
        put_history(c.content);
        HistoryStore store;
        EXPECT_TRUE(store.entries().empty());
        // Loading alone must leave an unusable file exactly as it was; it is only set aside by the
        // first change.
        EXPECT_EQ(read_file(file()), c.content) << "touched at construction";

        store.add(ordered_json{{"name", "new.pdf"}});
        EXPECT_EQ(file_text(file()),
                  join_lines({"[", "  {", R"(    "name": "new.pdf")", "  }", "]"}));
        const QStringList aside = set_aside_files();
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(QRegularExpression(R"(^historia_weryfikacji\.json\.uszkodzony-\d{8}-\d{6}$)")
                        .match(aside[0])
                        .hasMatch())
            << aside[0].toStdString();
        // The set-aside file holds the original bytes unchanged, and its name ends in eight
        // digits, a dash and six digits.
        EXPECT_EQ(read_file(QDir(folder()).filePath(aside[0])), c.content);

        // Once set aside, later changes just replace the file.
        store.clear();
        // clear writes an empty array as "[]" with no line breaks, and does not set aside again
        // because the file it replaces is now valid.
        EXPECT_EQ(file_text(file()), "[]");
        EXPECT_EQ(set_aside_files().size(), 1);
    }
}

TEST_F(HistoryStoreTest, EmptyFileGivesEmptyHistoryWithNothingToSetAside)
{
    // An empty file counts as an empty history rather than an unusable one, so the next write
    // replaces it without setting anything aside.
    put_history("");
    HistoryStore store;
    EXPECT_TRUE(store.entries().empty());
    EXPECT_TRUE(QFileInfo(file()).isFile());
    store.add(ordered_json{{"name", "new.pdf"}});
    EXPECT_EQ(store.entries().size(), 1u);
    EXPECT_EQ(file_text(file()), join_lines({"[", "  {", R"(    "name": "new.pdf")", "  }", "]"}));
    EXPECT_TRUE(set_aside_files().isEmpty());
}

TEST_F(HistoryStoreTest, ValidFilesLoadWithElementsUnchanged)
{
    // Each case gives valid file contents and the elements expected after loading; the file itself
    // must not be rewritten by the load.
    const struct
    {
        const char* name;
        QByteArray content;
        ordered_json expected;
    } cases[] = {
        {"empty array", "[]", ordered_json::array()},
        {"white space around", " \r\n\t[1, \"a\"] \n", ordered_json{1, "a"}},
        {"not objects", "[null, true, [], {}]",
         ordered_json{nullptr, true, ordered_json::array(), ordered_json::object()}},
        {"members in their own order", R"([{"z": "1", "a": "2"}])",
         ordered_json::array({ordered_json{{"z", "1"}, {"a", "2"}}})},
        {"escaped surrogate pair", R"(["\ud83d\ude00"])", ordered_json{"😀"}},
        {"nested as deep as allowed", QByteArray::fromStdString(nested(512)),
         ordered_json::parse(nested(512))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put_history(c.content);
        HistoryStore store;
        ASSERT_EQ(store.entries().size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(store.entries()[i], c.expected[i]);
            // Same member order, not only equal values.
            EXPECT_EQ(store.entries()[i].dump(), c.expected[i].dump());
        }
        EXPECT_EQ(read_file(file()), c.content);
    }
}

TEST_F(HistoryStoreTest, AdditionKeepsAtMostLimitEntries)
{
    const struct
    {
        std::size_t loaded;
        std::size_t after_add;
    } cases[] = {{0, 1}, {499, 500}, {500, 500}, {600, 500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loaded);
        ordered_json list = ordered_json::array();
        for (std::size_t i = 0; i < c.loaded; ++i) list.push_back(ordered_json{{"n", i}});
        // The list is written compact by dump, which the store accepts and only rewrites in its
        // own layout on the add.
        put_history(QByteArray::fromStdString(list.dump()));

        HistoryStore store;
        // A long list is shown whole; only an addition cuts it.
        ASSERT_EQ(store.entries().size(), c.loaded);
        store.add(ordered_json{{"n", "new"}});
        ASSERT_EQ(store.entries().size(), c.after_add);
        EXPECT_EQ(store.entries()[0]["n"], "new");
        // Entry i holds old entry i - 1, so the old entries keep their order behind the new one.
        for (std::size_t i = 1; i < c.after_add; ++i) ASSERT_EQ(store.entries()[i]["n"], i - 1);

        // A fresh store loading the file sees the same list, so the trimmed list is what was
        // written.
        HistoryStore reloaded;
        EXPECT_EQ(reloaded.entries(), store.entries());
    }
}

TEST_F(HistoryStoreTest, ClearWritesAnEmptyArray)
{
    HistoryStore store;
    store.add(example_entry());
    store.add(example_entry());
    store.clear();
    EXPECT_TRUE(store.entries().empty());
    EXPECT_EQ(read_file(file()), QByteArray("[]"));
    EXPECT_TRUE(HistoryStore().entries().empty());
}

// An entry whose string is not valid UTF-8 cannot be written as JSON. The store keeps it in
// memory, leaves the earlier file bytes unchanged and leaves no other file in the folder.
TEST_F(HistoryStoreTest, UnencodableEntryStaysInMemoryAndFileIsKept)
{
    HistoryStore store;
    store.add(example_entry());
    const QByteArray before = read_file(file());

    store.add(ordered_json{{"name", "bad \xFF.pdf"}});
    ASSERT_EQ(store.entries().size(), 2u);
    EXPECT_EQ(store.entries()[0]["name"], "bad \xFF.pdf");
    EXPECT_EQ(read_file(file()), before);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{"historia_weryfikacji.json"});

    // Once clear has removed the bad entry, writing works again and the file becomes "[]".
    store.clear();
    EXPECT_EQ(read_file(file()), QByteArray("[]"));
}

TEST_F(HistoryStoreTest, FolderThatCannotBeCreatedLeavesHistoryInMemory)
{
    // A regular file where a folder would have to be.
    const QString blocker = QDir(appdata_.path()).filePath("zajety");
    // Because APPDATA points at a regular file, the folder can never be created under it.
    write_file(blocker, "not a folder");
    qputenv("APPDATA", QFile::encodeName(blocker));

    // The path is still returned when its folder cannot be created.
    const QString path = history_file_path();
    EXPECT_EQ(QDir::fromNativeSeparators(path),
              blocker + "/VermikoWeryfikator/historia_weryfikacji.json");

    HistoryStore store;
    EXPECT_TRUE(store.entries().empty());
    store.add(example_entry());
    store.add(ordered_json{{"name", "b.pdf"}});
    ASSERT_EQ(store.entries().size(), 2u);
    EXPECT_EQ(store.entries()[1], example_entry());
    store.clear();
    EXPECT_TRUE(store.entries().empty());
    store.add(example_entry());
    EXPECT_EQ(store.entries().size(), 1u);
    // The store never writes over the blocking file, while adds and clear keep working on the
    // in-memory list.
    EXPECT_EQ(read_file(blocker), QByteArray("not a folder"));
}

// Makes `path` unwritable for this process, or says why it cannot. Permission bits do not stop
// root, so there the file is made immutable instead.
class ReadOnly
{
public:
    // Sets read-only bits for everyone and, on Unix, tries chattr +i only if the file is still
    // writable afterwards; immutable_ is set only when chattr exits with 0. If both attempts fail,
    // writable() stays true and the caller skips.
    explicit ReadOnly(QString path) : path_(std::move(path))
    {
        original_ = QFile::permissions(path_);
        QFile::setPermissions(
            path_, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        if (!writable()) return;
#ifdef Q_OS_UNIX
        immutable_ = QProcess::execute("chattr", {"+i", path_}) == 0;
#endif
    }
    // The immutable flag is removed first, because permissions of an immutable file cannot be
    // changed and the temporary folder could not be deleted.
    ~ReadOnly()
    {
        if (immutable_) QProcess::execute("chattr", {"-i", path_});
        QFile::setPermissions(path_, original_);
    }
    ReadOnly(const ReadOnly&) = delete;
    ReadOnly& operator=(const ReadOnly&) = delete;

    // Opening for Append does not truncate, so the probe never changes the file's contents.
    bool writable() const
    {
        QFile probe(path_);
        return probe.open(QIODevice::Append);
    }

private:
    QString path_;
    QFileDevice::Permissions original_;
    bool immutable_ = false;
};

TEST_F(HistoryStoreTest, ReadOnlyFileKeepsItsContentWhileEntriesStayInMemory)
{
    const struct
    {
        const char* name;
        QByteArray content;
        // loaded is the number of entries expected after loading: one for the valid file, none for
        // the malformed one.
        std::size_t loaded;
    } cases[] = {
        {"valid history", "[{\"name\": \"old.pdf\"}]", 1},
        {"malformed history, not set aside either", "[{\"name\": ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        put_history(c.content);
        ReadOnly read_only(file());
        // GTEST_SKIP returns from the test body, so the remaining cases do not run either;
        // read_only's destructor still restores the file.
        if (read_only.writable()) GTEST_SKIP() << "cannot make a file read-only here";

        HistoryStore store;
        ASSERT_EQ(store.entries().size(), c.loaded);
        store.add(example_entry());
        store.add(ordered_json{{"name", "b.pdf"}});
        ASSERT_EQ(store.entries().size(), c.loaded + 2);
        EXPECT_EQ(store.entries()[0]["name"], "b.pdf");
        EXPECT_EQ(store.entries()[1], example_entry());
        // Neither add changed the file, and for the malformed case nothing was set aside either,
        // as the next check shows.
        EXPECT_EQ(read_file(file()), c.content);
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{"historia_weryfikacji.json"});
        store.clear();
        EXPECT_EQ(read_file(file()), c.content);
    }
}

TEST_F(HistoryStoreTest, EarlierSetAsideFilesAreNeverOverwritten)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Take the names that this second and the next two would give.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList earlier;
    for (int s = 0; s < 3; ++s) {
        // Occupies the names for this second and the next two, so setting the file aside during
        // those seconds must pick a name not in this list.
        earlier << file() + ".uszkodzony-" + now.addSecs(s).toString("yyyyMMdd-HHmmss");
        write_file(earlier.back(), "earlier");
    }
    put_history("[1, 2");
    HistoryStore store;
    store.add(example_entry());

    for (const QString& name : earlier) EXPECT_EQ(read_file(name), QByteArray("earlier"));
    const QStringList aside = set_aside_files();
    // The three files made above, plus exactly one that holds the broken contents.
    ASSERT_EQ(aside.size(), 4);
    int broken_copies = 0;
    for (const QString& name : aside)
        broken_copies += read_file(QDir(folder()).filePath(name)) == "[1, 2";
    EXPECT_EQ(broken_copies, 1);
    EXPECT_EQ(HistoryStore().entries().size(), 1u);
}

// A writer killed at an arbitrary moment must leave a whole list: the one before the write
// or the one after it.
TEST_F(HistoryStoreTest, KilledWriterLeavesAWholeList)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only APPDATA is redirected, so the child writes to this test's history file.
    env.insert("APPDATA", appdata_.path());
    // The child writes entries whose "n" counts up and whose "pad" is 2000 characters long; across
    // rounds the newest "n" must keep rising, since each child goes on from the list left by the
    // one before.
    long long last_newest = -1;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(HISTORY_WRITER_CHILD, QStringList{});
        ASSERT_TRUE(child.waitForStarted());
        // Wait for the first write of this round, then let it run into the middle of others.
        const QByteArray before = read_file(file());
        // Waits up to 2000 times 5 ms, about 10 seconds, for the file to change.
        for (int i = 0; i < 2000 && read_file(file()) == before; ++i) QThread::msleep(5);
        // 7 * round % 40 varies the kill moment from round to round: 0, 7, 14, 21, 28, 35, then 2,
        // 9, 16 ms and so on.
        QThread::msleep(static_cast<unsigned long>(7 * round % 40));
        child.kill();
        ASSERT_TRUE(child.waitForFinished());

        const QByteArray text = read_file(file());
        ASSERT_FALSE(text.isEmpty());
        // With exceptions off, a parse failure returns a discarded value, which is_array rejects,
        // so a cut-off file fails the next assertion instead of throwing.
        const ordered_json list = ordered_json::parse(text.cbegin(), text.cend(), nullptr, false);
        ASSERT_TRUE(list.is_array()) << "cut-off file of " << text.size() << " bytes";
        ASSERT_FALSE(list.empty());
        ASSERT_LE(list.size(), HistoryStore::LIMIT);
        const long long newest = list[0]["n"].get<long long>();
        EXPECT_GT(newest, last_newest);
        last_newest = newest;
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Entries must run down one at a time from the newest, each with its full pad, which
            // shows the list is whole and no entry was cut short.
            ASSERT_EQ(list[i]["n"].get<long long>(), newest - static_cast<long long>(i));
            ASSERT_EQ(list[i]["pad"].get<std::string>().size(), 2000u);
        }
        // No set-aside file means every child's store found the file usable when it loaded it.
        EXPECT_TRUE(set_aside_files().isEmpty());
    }
}

}  // namespace
