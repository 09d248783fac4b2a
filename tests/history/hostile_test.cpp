// The history store under hostile conditions: a full disk, a base folder in which nothing can
// be created, and a history path that holds something other than a file of fixed length (a
// folder, a pipe, a device, a file longer than the free memory). Nothing may be lost, and
// the store may neither crash nor hang.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "history_store.h"
#include "sanitizers.h"

#ifdef Q_OS_LINUX
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#endif

using nlohmann::ordered_json;

namespace {

QByteArray read_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

ordered_json entry(const std::string& name)
{
    return ordered_json{{"name", name},
                        {"path", "C:\\Dokumenty\\" + name},
                        {"sha256", std::string(64, 'a')},
                        {"status", "Poprawny"},
                        {"verified_at", "2025-02-03T09:15:42"},
                        {"doc_number", "VK-20250131-142501"}};
}

class HostileHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(appdata_.isValid());
        had_appdata_ = qEnvironmentVariableIsSet("APPDATA");
        saved_appdata_ = qgetenv("APPDATA");
        set_appdata(appdata_.path());
    }
    void TearDown() override
    {
        if (had_appdata_) {
            qputenv("APPDATA", saved_appdata_);
        } else {
            qunsetenv("APPDATA");
        }
    }

    static void set_appdata(const QString& path) { qputenv("APPDATA", QFile::encodeName(path)); }
    QString folder() const { return appdata_.path() + QStringLiteral("/VermikoWeryfikator"); }
    QString file() const { return folder() + QStringLiteral("/historia_weryfikacji.json"); }

    QTemporaryDir appdata_;
    QByteArray saved_appdata_;
    bool had_appdata_ = false;
};

#ifdef Q_OS_LINUX
// A tmpfs of `size` mounted on a fresh folder for the scope (root only; `mounted()` says).
class SmallFileSystem
{
public:
    explicit SmallFileSystem(const char* options)
    {
        if (!dir_.isValid()) return;
        mounted_ =
            ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, options) == 0;
        if (!mounted_) why_ = std::strerror(errno);
    }
    ~SmallFileSystem()
    {
        if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    std::string why() const { return why_; }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    std::string why_;
};

// Fills the file system that holds `folder` up to its last byte; the filler file's path.
QString fill_up(const QString& folder)
{
    const QString filler = folder + QStringLiteral("/wypelniacz");
    QFile file(filler);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return {};
    const QByteArray block(4096, 'x');
    while (file.write(block) == block.size()) {
    }
    const QByteArray byte(1, 'x');
    while (file.write(byte) == 1) {
    }
    return filler;
}
#endif

// The disk fills up while the application runs: writes fail, the file keeps the last list
// that could be written, whole, and the entries stay in memory; once there is room again
// the next change writes everything.
TEST_F(HostileHistoryTest, FullDiskKeepsTheLastWrittenListAndTheEntriesInMemory)
{
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "needs a small tmpfs";
#else
    SmallFileSystem disk("size=256k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs: " << disk.why();
    set_appdata(disk.path());
    const QString path =
        disk.path() + QStringLiteral("/VermikoWeryfikator/historia_weryfikacji.json");

    HistoryStore store;
    store.add(entry("pierwszy.pdf"));
    const QByteArray written = read_file(path);
    ASSERT_FALSE(written.isEmpty());

    const QString filler = fill_up(disk.path());
    ASSERT_FALSE(filler.isEmpty());
    for (int i = 0; i < 20; ++i) store.add(entry("pelny_dysk_" + std::to_string(i) + ".pdf"));
    ASSERT_EQ(store.entries().size(), 21u);
    EXPECT_EQ(store.entries().front()["name"], "pelny_dysk_19.pdf");
    EXPECT_EQ(store.entries().back(), entry("pierwszy.pdf"));
    EXPECT_EQ(read_file(path), written) << "the file was cut off or changed on a full disk";
    // No half-written copy is left beside the file.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("historia_weryfikacji.json")});

    ASSERT_TRUE(QFile::remove(filler));
    store.add(entry("po_zwolnieniu.pdf"));
    HistoryStore reloaded;
    ASSERT_EQ(reloaded.entries().size(), 22u);
    EXPECT_EQ(reloaded.entries(), store.entries());
#endif
}

// Nothing can be created in the base folder: the history works in memory for the run.
TEST_F(HostileHistoryTest, BaseFolderWhereNothingCanBeCreated)
{
    struct Case
    {
        std::string what;
        QString appdata;
    };
    std::vector<Case> cases;
    cases.push_back({"below a device", QStringLiteral("/dev/null/dane")});
    cases.push_back({"a name longer than any file system allows",
                     appdata_.path() + QLatin1Char('/') + QString(300, QLatin1Char('n'))});
#ifdef Q_OS_LINUX
    SmallFileSystem read_only("size=64k");
    if (read_only.mounted() && ::mount(nullptr, QFile::encodeName(read_only.path()).constData(),
                                       nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0) {
        cases.push_back({"a read-only file system", read_only.path()});
    } else if (geteuid() != 0) {
        const QString locked = appdata_.path() + QStringLiteral("/zablokowany");
        ASSERT_TRUE(QDir().mkdir(locked));
        ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        cases.push_back({"a folder without write permission", locked});
    }
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_appdata(c.appdata);
        const QString path = history_file_path();
        EXPECT_TRUE(QDir::fromNativeSeparators(path).endsWith(
            QStringLiteral("/VermikoWeryfikator/historia_weryfikacji.json")));
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).path()));

        HistoryStore store;
        EXPECT_TRUE(store.entries().empty());
        store.add(entry("a.pdf"));
        store.add(entry("b.pdf"));
        ASSERT_EQ(store.entries().size(), 2u);
        EXPECT_EQ(store.entries()[0], entry("b.pdf"));
        EXPECT_FALSE(QFileInfo::exists(path));
        store.clear();
        EXPECT_TRUE(store.entries().empty());
    }
}

// A folder where the history file belongs: it is neither read nor replaced, and what it
// holds stays; the entries of the run live in memory.
TEST_F(HostileHistoryTest, FolderInPlaceOfTheFileIsLeftAlone)
{
    ASSERT_TRUE(QDir().mkpath(file()));
    const QString inside = file() + QStringLiteral("/notatka.txt");
    {
        QFile note(inside);
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        ASSERT_EQ(note.write("moje"), 4);
    }
    HistoryStore store;
    EXPECT_TRUE(store.entries().empty());
    store.add(entry("a.pdf"));
    store.clear();
    store.add(entry("b.pdf"));
    ASSERT_EQ(store.entries().size(), 1u);
    EXPECT_TRUE(QFileInfo(file()).isDir());
    EXPECT_EQ(read_file(inside), QByteArray("moje"));
}

#ifdef Q_OS_LINUX
// How a child process that loads the history ended.
struct ChildEnd
{
    bool exited = false;
    int code = -1;
    int signal = 0;
    bool timed_out = false;
};

// Loads the history in a child process, which must finish within `seconds`; the child
// exits with 0 when the history it loaded is empty, 1 when not, 3 when loading threw.
// `address_space`, when not 0, is how much more memory the child may map than it has when it starts
// loading.
ChildEnd load_in_child(int seconds, unsigned long long address_space)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (address_space != 0) {
            std::ifstream status("/proc/self/status");
            std::string key;
            unsigned long long kib = 0;
            while (status >> key) {
                if (key == "VmSize:") {
                    status >> kib;
                    break;
                }
                status.ignore(1 << 16, '\n');
            }
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = kib * 1024 + address_space;
            setrlimit(RLIMIT_AS, &limit);
        }
        // Only _exit leaves the child: an exception must not carry it back into the tests.
        try {
            const HistoryStore store;
            _exit(store.entries().empty() ? 0 : 1);
        } catch (...) {
            _exit(3);
        }
    }
    ChildEnd end;
    if (pid < 0) return end;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            end.timed_out = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return end;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status)) {
        end.exited = true;
        end.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    }
    return end;
}
#endif

// Something at the history path that has no end to read up to, or more bytes than the
// process can hold: loading must give an empty history, at once, and touch nothing.
TEST_F(HostileHistoryTest, HistoryPathThatCannotBeReadWholeGivesAnEmptyHistory)
{
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "needs fork, mkfifo and RLIMIT_AS";
#else
    struct Case
    {
        std::string what;
        std::function<void()> make;
        bool needs_memory_limit;
    };
    const QString path = file();
    const std::vector<Case> cases = {
        {"a pipe without a writer (opening it would wait for one)",
         [&] { ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0); }, false},
        {"a link to /dev/zero (reading it never ends)",
         [&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)); }, true},
        {"a file longer than the free memory",
         [&] {
             QFile big(path);
             ASSERT_TRUE(big.open(QIODevice::WriteOnly));
             ASSERT_EQ(big.write("[", 1), 1);
             big.close();
             ASSERT_TRUE(QFile::resize(path, qint64{1} << 30));  // sparse
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef WERYFIKATOR_SANITIZED
        if (c.needs_memory_limit) continue;  // cannot be staged under a sanitizer
#endif
        QDir(folder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder()));
        c.make();
        const QFileInfo before(path);
        const ChildEnd end = load_in_child(10, c.needs_memory_limit ? 256ull << 20 : 0);
        EXPECT_FALSE(end.timed_out) << "loading the history did not finish";
        EXPECT_TRUE(end.exited) << "loading the history ended by signal " << end.signal;
        EXPECT_NE(end.code, 3) << "loading the history threw";
        EXPECT_NE(end.code, 1) << "entries were loaded";
        const QFileInfo after(path);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.isFile(), before.isFile());
        EXPECT_EQ(after.size(), before.size());
    }
#endif
}

}  // namespace
