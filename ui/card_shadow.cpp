#include "card_shadow.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cstring>

namespace {

constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;

QImage as_image(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(kFormat);
}

// One row of drawing - old + fresh, per premultiplied channel, into `out`; false as soon as
// a pixel's opacity differs between `old` and `fresh`.
bool replace_row(const QRgb* d, const QRgb* o, const QRgb* f, QRgb* out, int width)
{
    for (int x = 0; x < width; ++x) {
        const QRgb alpha = f[x] >> 24;
        if (alpha != o[x] >> 24) return false;
        if (alpha == 255) {
            out[x] = f[x];
        } else if (alpha == 0) {
            out[x] = d[x];
        } else {
            const auto channel = [&](int shift) {
                const int v = int((d[x] >> shift) & 0xFF) - int((o[x] >> shift) & 0xFF) +
                              int((f[x] >> shift) & 0xFF);
                return QRgb(std::clamp(v, 0, 255)) << shift;
            };
            out[x] = channel(24) | channel(16) | channel(8) | channel(0);
        }
    }
    return true;
}

bool same_geometry(const QImage& a, const QImage& b)
{
    return a.size() == b.size() && a.devicePixelRatio() == b.devicePixelRatio();
}

// drawing - old + fresh into `out`, on the rows where `fresh` differs from `before` (all
// rows when there is no `before`): `out` holds the result for `before` already. False (and
// `out` unusable) as soon as a pixel's opacity differs between `old` and `fresh`.
bool replace_card(const QImage& drawing, const QImage& old, const QImage& fresh,
                  const QImage* before, QImage* out)
{
    if (!same_geometry(old, fresh) || !same_geometry(drawing, fresh)) return false;
    if (before && (!same_geometry(*before, fresh) || !same_geometry(*out, fresh))) return false;
    if (out->size() != drawing.size() || out->format() != kFormat) {
        *out = QImage(drawing.size(), kFormat);
        before = nullptr;
    } else if (!out->isDetached()) {
        // Never written through to an image it shares its pixels with.
        *out = out->copy();
    }
    out->setDevicePixelRatio(drawing.devicePixelRatio());
    const int width = drawing.width();
    const auto row_bytes = std::size_t(width) * sizeof(QRgb);
    for (int y = 0; y < drawing.height(); ++y) {
        const auto* f = reinterpret_cast<const QRgb*>(fresh.constScanLine(y));
        if (before && std::memcmp(f, before->constScanLine(y), row_bytes) == 0) continue;
        if (!replace_row(reinterpret_cast<const QRgb*>(drawing.constScanLine(y)),
                         reinterpret_cast<const QRgb*>(old.constScanLine(y)), f,
                         reinterpret_cast<QRgb*>(out->scanLine(y)), width)) {
            return false;
        }
    }
    return true;
}

}  // namespace

QImage CardShadow::qt_drawing(const QPixmap& source, QPoint offset)
{
    QImage canvas(source.size(), kFormat);
    canvas.setDevicePixelRatio(source.devicePixelRatio());
    canvas.fill(Qt::transparent);
    {
        QPainter on_canvas(&canvas);
        // Qt draws at `offset` with the world transform reset; the window moves that point to
        // the canvas' corner.
        const QSize logical = source.deviceIndependentSize().toSize();
        on_canvas.setWindow(QRect(offset, logical));
        on_canvas.setViewport(QRect(QPoint(0, 0), logical));
        QGraphicsDropShadowEffect::draw(&on_canvas);
    }
    ++blurs_;
    return canvas;
}

void CardShadow::draw(QPainter* painter)
{
    if (blurRadius() <= 0 && offset().isNull()) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, PadToEffectiveBoundingRect);
    if (source.isNull()) return;

    if (source.cacheKey() != source_key_ || shown_.isNull()) {
        const QImage fresh = as_image(source);
        // Mostly only a few rows of a card change (a label, a progress bar): `shown_` is
        // made for `shown_source_` and the newest outline, so only the rows that differ from
        // it are made again, while the outline stays.
        const bool updated = !outlines_.empty() && !shown_source_.isNull() &&
                             replace_card(outlines_.front().drawing, outlines_.front().source,
                                          fresh, &shown_source_, &shown_);
        const auto known =
            updated ? outlines_.begin()
                    : std::find_if(outlines_.begin(), outlines_.end(), [&](const Outline& o) {
                          return replace_card(o.drawing, o.source, fresh, nullptr, &shown_);
                      });
        if (known != outlines_.end()) {
            std::rotate(outlines_.begin(), known, known + 1);
        } else {
            outlines_.insert(outlines_.begin(), Outline{fresh, qt_drawing(source, offset)});
            if (outlines_.size() > MAX_OUTLINES) outlines_.pop_back();
            shown_ = outlines_.front().drawing;
        }
        source_key_ = source.cacheKey();
        shown_source_ = fresh;
    }

    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset, shown_);
    painter->setWorldTransform(restore);
}
