#include "card_shadow.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace {

constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;

QImage as_image(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(kFormat);
}

// drawing - old + fresh, per premultiplied channel, into `out`; false (and `out` unusable) as
// soon as a pixel's opacity differs between `old` and `fresh`.
bool replace_card(const QImage& drawing, const QImage& old, const QImage& fresh, QImage* out)
{
    if (old.size() != fresh.size() || old.devicePixelRatio() != fresh.devicePixelRatio() ||
        drawing.size() != fresh.size()) {
        return false;
    }
    // Never written through to an image it shares its pixels with.
    if (out->size() != drawing.size() || out->format() != kFormat || !out->isDetached()) {
        *out = QImage(drawing.size(), kFormat);
    }
    out->setDevicePixelRatio(drawing.devicePixelRatio());
    for (int y = 0; y < drawing.height(); ++y) {
        const auto* d = reinterpret_cast<const QRgb*>(drawing.constScanLine(y));
        const auto* o = reinterpret_cast<const QRgb*>(old.constScanLine(y));
        const auto* f = reinterpret_cast<const QRgb*>(fresh.constScanLine(y));
        auto* r = reinterpret_cast<QRgb*>(out->scanLine(y));
        for (int x = 0; x < drawing.width(); ++x) {
            const QRgb alpha = f[x] >> 24;
            if (alpha != o[x] >> 24) return false;
            if (alpha == 255) {
                r[x] = f[x];
            } else if (alpha == 0) {
                r[x] = d[x];
            } else {
                const auto channel = [&](int shift) {
                    const int v = int((d[x] >> shift) & 0xFF) - int((o[x] >> shift) & 0xFF) +
                                  int((f[x] >> shift) & 0xFF);
                    return QRgb(std::clamp(v, 0, 255)) << shift;
                };
                r[x] = channel(24) | channel(16) | channel(8) | channel(0);
            }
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
        const auto known = std::find_if(outlines_.begin(), outlines_.end(), [&](const Outline& o) {
            return replace_card(o.drawing, o.source, fresh, &shown_);
        });
        if (known != outlines_.end()) {
            std::rotate(outlines_.begin(), known, known + 1);
        } else {
            outlines_.insert(outlines_.begin(), Outline{fresh, qt_drawing(source, offset)});
            if (outlines_.size() > MAX_OUTLINES) outlines_.pop_back();
            shown_ = outlines_.front().drawing;
        }
        source_key_ = source.cacheKey();
    }

    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset, shown_);
    painter->setWorldTransform(restore);
}
