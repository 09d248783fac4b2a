#include "worker.h"

#include <openssl/evp.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "analysis_job.h"
#include "document_name.h"
#include "weryfikacja_bez_hasla.h"

namespace {

// The record crosses from the job's thread to the window's through a queued signal.
[[maybe_unused]] const int kAnalysisResultTypeId = qRegisterMetaType<AnalysisResult>();

constexpr qint64 kPiece = 1'048'576;

const QString kBadHeader = QStringLiteral("Plik nie ma prawidłowego nagłówka PDF.");
const QString kUnreadableTime = QStringLiteral("Nie można odczytać czasu modyfikacji pliku.");
const QString kDigestFailure = QStringLiteral("Nie udało się obliczyć skrótu SHA-256 pliku.");
const QString kOutOfMemory = QStringLiteral("Za mało pamięci, aby przeanalizować plik.");
const QString kUnexpected = QStringLiteral("Nieoczekiwany błąd podczas analizy pliku.");

QString not_regular_file()
{
    return QString::fromUtf16(analysis_detail::kNotRegularFile);
}

struct ResourceFolder
{
    std::mutex mutex;
    std::optional<QString> folder;
};

ResourceFolder& resource_folder()
{
    static ResourceFolder state;
    return state;
}

// Opens a file for a pass over its bytes. A device or a pipe is refused after opening as
// well: something may have been swapped in since the path was looked at, and a device such
// as /dev/zero never ends.
bool open_regular(QFile& file, QString* failure)
{
    // Anything that exists but is not a file is refused before opening: opening a pipe
    // can wait forever for a writer, and a folder is no document.
    const QFileInfo info(file.fileName());
    if (info.exists() && !info.isFile()) {
        *failure = not_regular_file();
        return false;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *failure = file.errorString();
        return false;
    }
    if (file.isSequential()) {
        *failure = not_regular_file();
        return false;
    }
    return true;
}

struct Digest
{
    QString hex;      // empty on failure
    QString failure;  // set on failure
};

// SHA-256 over the file in pieces of 1 MiB.
Digest digest_file(const QString& path)
{
    Digest out;
    QFile file(path);
    if (!open_regular(file, &out.failure)) return out;

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        out.failure = kDigestFailure;
        return out;
    }
    std::vector<char> piece(kPiece);
    for (;;) {
        const qint64 n = file.read(piece.data(), kPiece);
        if (n < 0) {
            out.failure = file.errorString();
            return out;
        }
        if (n == 0) break;
        if (EVP_DigestUpdate(ctx.get(), piece.data(), static_cast<size_t>(n)) != 1) {
            out.failure = kDigestFailure;
            return out;
        }
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int md_len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), md, &md_len) != 1) {
        out.failure = kDigestFailure;
        return out;
    }
    out.hex = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(md), static_cast<qsizetype>(md_len)).toHex());
    return out;
}

// What tells whether a file changed while it was being read: its length and its last write
// time at the file system's own resolution (nanoseconds on Linux, 100 ns on Windows).
struct FileStamp
{
    bool ok = false;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written{};

    bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const std::filesystem::path& path)
{
    FileStamp s;
    std::error_code ec;
    s.size = std::filesystem::file_size(path, ec);
    if (ec) return {};
    s.written = std::filesystem::last_write_time(path, ec);
    if (ec) return {};
    s.ok = true;
    return s;
}

// Description for a modification time that could not be read: the system's own reason
// when opening the file tells one.
QString describe_unreadable_time(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return file.errorString();
    return kUnreadableTime;
}

}  // namespace

namespace analysis_detail {

std::filesystem::path to_fs_path(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString native_clean_path(const QString& path)
{
    const QString slashed = QDir::fromNativeSeparators(path);
    QString prefix;
    qsizetype start = 0;
#ifdef Q_OS_WIN
    // A UNC or device path ("\\server\share", "\\?\C:\") keeps its two leading separators.
    if (slashed.startsWith(QLatin1String("//"))) {
        prefix = QStringLiteral("//");
        start = 2;
    }
#endif
    if (prefix.isEmpty() && slashed.startsWith(QLatin1Char('/'))) {
        prefix = QStringLiteral("/");
        start = 1;
    }
    QStringList parts;
    for (const QString& part : slashed.mid(start).split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".")) continue;
        parts.append(part);
    }
    QString cleaned = prefix + parts.join(QLatin1Char('/'));
    if (!parts.isEmpty() && slashed.endsWith(QLatin1Char('/'))) cleaned += QLatin1Char('/');
    if (cleaned.isEmpty() && !path.isEmpty()) cleaned = QStringLiteral(".");
    return QDir::toNativeSeparators(cleaned);
}

std::variant<AnalysisResult, QString> analyse(const QString& path, const RunHooks& hooks)
{
    // 1. Header test.
    {
        QFile file(path);
        QString failure;
        if (!open_regular(file, &failure)) return failure;
        char head[8];
        const qint64 n = file.read(head, sizeof head);
        if (n < 0) return file.errorString();
        if (n < 5 || std::memcmp(head, "%PDF-", 5) != 0) return kBadHeader;
    }
    if (hooks.after_header_test) hooks.after_header_test();

    const std::filesystem::path fs_path = to_fs_path(path);
    // The verifier also hashes the whole file as it reads it; that digest is used only when
    // the file stayed as it was, so the record equals one made by reading the file after
    // verifying.
    const FileStamp before = stamp_of(fs_path);

    // 2. Document number and creation time.
    const auto [doc_number, created] = derive_document_info(path);
    if (!created.isValid()) return describe_unreadable_time(path);

    // 3. and 4. The verifier; its record is taken whatever it says.
    std::optional<DocumentDigest> digest;
    const VerificationResult verification =
        verify_signature_without_password(fs_path, to_fs_path(trusted_certificate_path()), &digest);

    if (hooks.before_measure) hooks.before_measure();

    // 5. The record. The size is the file's at this moment, after the verification.
    AnalysisResult result;
    result.name = QFileInfo(path).fileName();
    result.path = native_clean_path(path);
    {
        QFile file(path);
        QString failure;
        if (!open_regular(file, &failure)) return failure;
        result.size = file.size();
    }
    const FileStamp after = stamp_of(fs_path);
    if (digest && before.ok && before == after && digest->size == std::uint64_t(result.size)) {
        result.sha256 =
            QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest->sha256.data()),
                                           qsizetype(digest->sha256.size()))
                                    .toHex());
    } else {
        QString failure;
        result.sha256 = sha256_file(path, &failure);
        if (result.sha256.isEmpty()) return failure;
    }
    result.doc_number = doc_number;
    result.created = created;
    result.verification = verification;
    return result;
}

}  // namespace analysis_detail

QString base_path()
{
    ResourceFolder& state = resource_folder();
    const std::lock_guard lock(state.mutex);
    if (!state.folder) {
        // Without an application object there is no executable folder to ask for yet; the
        // answer is not fixed until there is one.
        if (!QCoreApplication::instance()) return QString();
        state.folder = QCoreApplication::applicationDirPath();
    }
    return *state.folder;
}

void set_base_path(const QString& folder)
{
    ResourceFolder& state = resource_folder();
    const std::lock_guard lock(state.mutex);
    state.folder = folder;
}

QString trusted_certificate_path()
{
    return base_path() + QStringLiteral("/trust/vermiko.crt");
}

QString sha256_file(const QString& path, QString* failure)
{
    Digest digest;
    try {
        digest = digest_file(path);
    } catch (const std::bad_alloc&) {
        digest.failure = kOutOfMemory;
    }
    if (digest.hex.isEmpty() && failure) *failure = digest.failure;
    return digest.hex;
}

void Worker::run(const QString& path)
{
    // Exactly one signal, whatever happens below.
    std::variant<AnalysisResult, QString> outcome = kUnexpected;
    try {
        outcome = analysis_detail::analyse(path);
    } catch (const std::bad_alloc&) {
        outcome = kOutOfMemory;
    } catch (...) {
        outcome = kUnexpected;
    }
    if (const auto* result = std::get_if<AnalysisResult>(&outcome)) {
        emit done(*result);
    } else {
        emit error(std::get<QString>(outcome));
    }
}
