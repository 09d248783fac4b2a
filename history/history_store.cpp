#include "history_store.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtGlobal>
#include <exception>
#include <string>
#include <utility>

using nlohmann::ordered_json;

namespace {

// Writing is recursive; a hand-made file nested deeper than this would risk the stack on the
// next write, so such a file counts as malformed. Real entries are one level below the list.
constexpr int MAX_NESTING = 512;

// Called only on text that has already parsed as JSON, so brackets inside strings are the
// only ones that must be skipped.
bool nested_too_deep(const QByteArray& text)
{
    int depth = 0;
    bool in_string = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MAX_NESTING) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The list stored at `path`, or an empty one. `*broken` tells whether a file was there that
// could not be used, so that it can be kept before it is first replaced.
std::vector<ordered_json> load(const QString& path, bool* broken)
{
    *broken = false;
    if (!QFileInfo::exists(path)) return {};
    *broken = true;
    // A pipe would block the opening until a writer comes, a device would never end.
    if (!QFileInfo(path).isFile()) return {};

    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QByteArray text = file.readAll();
        if (file.error() != QFileDevice::NoError) return {};
        // The JSON reader would skip a byte-order mark silently; the file format has none.
        if (text.startsWith("\xEF\xBB\xBF")) return {};

        // Without exceptions a syntax error, including ill-formed UTF-8, gives a discarded value.
        ordered_json value = ordered_json::parse(text.cbegin(), text.cend(), nullptr, false);
        if (!value.is_array() || nested_too_deep(text)) return {};
        *broken = false;
        return std::move(value.get_ref<ordered_json::array_t&>());
    } catch (const std::exception&) {
        return {};  // out of memory on a huge file
    }
}

// Two-space layout, non-ASCII as itself; throws when a string is not valid UTF-8.
std::string serialise(const std::vector<ordered_json>& entries)
{
    const ordered_json list(entries);
    std::string text = list.dump(2, ' ', false);
#ifdef Q_OS_WIN
    // Every raw line feed is a line break: inside strings they are escaped.
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    text = std::move(crlf);
#endif
    return text;
}

// Moves the file at `path` to "<name>.uszkodzony-YYYYMMDD-HHMMSS" (with "-2", "-3", ... when
// that is taken). False when it is still in place.
bool set_aside(const QString& path)
{
    const QString stem = path + QStringLiteral(".uszkodzony-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 1000; ++n) {
        const QString target = n == 1 ? stem : stem + QLatin1Char('-') + QString::number(n);
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) continue;
        // QFile::rename refuses to replace an existing file, so an earlier copy is never lost.
        return QFile::rename(path, target);
    }
    return false;
}

}  // namespace

QString history_file_path()
{
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty()) base = QDir(QDir::homePath()).filePath(QStringLiteral(".local/share"));
    const QString folder = QDir(base).filePath(QStringLiteral("VermikoWeryfikator"));
    // When the folder cannot be made the history still works in memory; writes then fail.
    QDir().mkpath(folder);
    return QDir::toNativeSeparators(
        QDir(folder).filePath(QStringLiteral("historia_weryfikacji.json")));
}

HistoryStore::HistoryStore() : path(history_file_path())
{
    entries_ = load(path, &set_aside_pending_);
}

void HistoryStore::add(ordered_json entry)
{
    entries_.insert(entries_.begin(), std::move(entry));
    if (entries_.size() > LIMIT) entries_.resize(LIMIT);
    write();
}

void HistoryStore::clear()
{
    entries_.clear();
    write();
}

void HistoryStore::write()
{
    std::string text;
    try {
        text = serialise(entries_);
    } catch (const std::exception&) {
        return;  // a string that is not UTF-8 cannot be stored; the list stays in memory
    }

    if (set_aside_pending_) {
        const QFileInfo old(path);
        if (!old.exists() || !old.isFile() || old.size() == 0) {
            set_aside_pending_ = false;  // gone, not a file, or nothing in it worth keeping
        } else if (!old.isWritable()) {
            return;  // it would not be replaced anyway
        } else if (set_aside(path)) {
            set_aside_pending_ = false;
        } else {
            return;  // never overwrite a file that could not be kept
        }
    }

    // QSaveFile writes beside the file and renames it into place once everything is on disk,
    // so an interruption leaves either the old list or the new one, never a cut-off file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    const auto size = static_cast<qint64>(text.size());
    // The bytes reach the disk only at flush(); commit() would not notice a full disk there
    // and would put an empty file in place of the old list.
    if (file.write(text.data(), size) != size || !file.flush()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}
