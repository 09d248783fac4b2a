#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPixmap>

#include "window.h"
#include "worker.h"

QString asset_path(const QString& name)
{
    return QDir(QDir(base_path()).filePath(QStringLiteral("assets"))).filePath(name);
}

namespace {

// Looks up `size` in `cache`, reading and scaling the file on the first request only. A
// missing or unreadable file is cached as a null pixmap as well, so it is not retried.
QPixmap cached_asset(QHash<int, QPixmap>& cache, const QString& file, int size)
{
    const auto found = cache.constFind(size);
    if (found != cache.constEnd()) return *found;

    // Read through QImage: QPixmap::load would answer from QPixmapCache, keyed by path and
    // modification second, instead of reading the file.
    QImage image;
    const QString path = asset_path(file);
    if (QFileInfo::exists(path)) {
        image.load(path);  // stays null when the file does not load
    }
    QPixmap pixmap;
    if (!image.isNull()) {
        pixmap = QPixmap::fromImage(
            image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    cache.insert(size, pixmap);
    return pixmap;
}

}  // namespace

QPixmap logo_pixmap(int size)
{
    // File-level caches living for the run; used from the GUI thread only.
    static QHash<int, QPixmap> cache;
    return cached_asset(cache, QStringLiteral("logo.png"), size);
}

QPixmap drop_icon_pixmap(int size)
{
    static QHash<int, QPixmap> cache;
    return cached_asset(cache, QStringLiteral("drop_icon.png"), size);
}
