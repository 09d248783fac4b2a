// The history loader: the input is the history file. The store loads it, then an addition
// and a clearing must neither crash nor lose anything:
// - after the addition the store holds the new entry followed by what it loaded (at most
//   LIMIT in all), and a new store loads exactly that list back from the written file;
// - a file that did not load as a list is kept byte for byte beside the history before it
//   is replaced, unless it was empty;
// - after clearing, the file holds "[]" and loads as an empty list.

#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "history_store.h"

namespace {

using nlohmann::ordered_json;

QString g_appdata;
QString g_folder;
QString g_file;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_history: %s\n", what);
    std::abort();
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void remove_appdata()
{
    QDir(g_appdata).removeRecursively();
}

ordered_json new_entry()
{
    return ordered_json{
        {"name", "Umowa_źródło.pdf"},
        {"path", "C:\\Dokumenty\\Umowa_źródło.pdf"},
        {"sha256", "3f7a1c9e0b2d4f6a8c1e3b5d7f9a0c2e4b6d8f1a3c5e7b9d0f2a4c6e8b1d3f5a"},
        {"status", "Ostrzeżenie"},
        {"verified_at", "2025-02-03T09:15:42"},
        {"doc_number", "VK-20250131-142501"},
    };
}

QStringList set_aside_files()
{
    return QDir(g_folder).entryList({QStringLiteral("historia_weryfikacji.json.uszkodzony-*")},
                                    QDir::Files | QDir::Hidden | QDir::System);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const QString base = QFileInfo(QStringLiteral("/dev/shm")).isDir() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
    g_appdata = base + QStringLiteral("/weryfikator-fuzz-history-") + QString::number(getpid());
    qputenv("APPDATA", QFile::encodeName(g_appdata));
    g_folder = g_appdata + QStringLiteral("/VermikoWeryfikator");
    g_file = g_folder + QStringLiteral("/historia_weryfikacji.json");
    if (!QDir().mkpath(g_folder)) fail("cannot make the history folder");
    std::atexit(remove_appdata);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A fresh folder holding only the input as the history file.
    QDir(g_folder).removeRecursively();
    if (!QDir().mkpath(g_folder)) fail("cannot make the history folder");
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(g_file);
        if (!file.open(QIODevice::WriteOnly) || file.write(input) != input.size()) {
            fail("cannot write the input");
        }
    }

    HistoryStore store;
    if (QDir::fromNativeSeparators(store.path) != g_file) fail("history path not under APPDATA");
    if (read_file(g_file) != input) fail("loading changed the file");
    const std::vector<ordered_json> loaded = store.entries();

    store.add(new_entry());
    std::vector<ordered_json> expected = loaded;
    expected.insert(expected.begin(), new_entry());
    if (expected.size() > HistoryStore::LIMIT) expected.resize(HistoryStore::LIMIT);
    if (store.entries() != expected) fail("the list after an addition is not entry + loaded");

    // Anything that failed to load survives beside the new file, byte for byte.
    const QStringList aside = set_aside_files();
    if (aside.size() > 1) fail("more than one copy set aside");
    if (!aside.isEmpty() && read_file(g_folder + QLatin1Char('/') + aside[0]) != input) {
        fail("the set-aside copy differs from the file that failed to load");
    }
    if (aside.isEmpty() && loaded.empty() && !input.isEmpty()) {
        // Only a file that loaded as an empty list may be replaced without a copy.
        const ordered_json value =
            ordered_json::parse(input.cbegin(), input.cend(), nullptr, false);
        if (!value.is_array() || !value.empty() || input.startsWith("\xEF\xBB\xBF")) {
            fail("a file that did not load was replaced without a copy");
        }
    }

    const QByteArray written = read_file(g_file);
    if (written.endsWith('\n')) fail("a line break after the final ]");
    {
        HistoryStore reloaded;
        if (reloaded.entries() != expected) fail("the written file loads to another list");
    }

    store.clear();
    if (!store.entries().empty()) fail("entries left after clear");
    if (read_file(g_file) != QByteArray("[]")) fail("clear did not write []");
    if (!HistoryStore().entries().empty()) fail("a cleared history loads entries");
    return 0;
}
