#include "card_shadow.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <deque>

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

bool same_opacity(const QRgb* a, const QRgb* b, int width)
{
    for (int x = 0; x < width; ++x) {
        if ((a[x] >> 24) != (b[x] >> 24)) return false;
    }
    return true;
}

bool has_opaque_pixel(const QRgb* row, int width)
{
    return std::any_of(row, row + width, [](QRgb p) { return (p >> 24) == 255; });
}

// The rows of `source` that make an outline `height` rows high: inside its longest run of
// rows of the card of equal opacity (the card's straight sides), the middle row repeated or
// rows left out. Empty when there is no such run or it is too short to leave out enough.
std::vector<int> stretched_rows(const QImage& source, int height)
{
    const int width = source.width();
    const auto row = [&](int y) { return reinterpret_cast<const QRgb*>(source.constScanLine(y)); };
    int run_start = 0;
    int run_length = 0;
    for (int y = 0; y < source.height();) {
        int end = y + 1;
        if (has_opaque_pixel(row(y), width)) {
            while (end < source.height() && same_opacity(row(y), row(end), width)) ++end;
            if (end - y > run_length) {
                run_start = y;
                run_length = end - y;
            }
        }
        y = end;
    }
    // One row of the run is kept on either side of what changes.
    constexpr int kMinimumRun = 3;
    if (run_length < kMinimumRun) return {};
    std::vector<int> rows;
    rows.reserve(std::size_t(std::max(height, 0)));
    // Around the middle of the run, where the shadow beside the card changes least.
    const int middle = run_start + run_length / 2;
    const int change = height - source.height();
    if (change >= 0) {
        for (int y = 0; y <= middle; ++y) rows.push_back(y);
        rows.insert(rows.end(), std::size_t(change), middle);
        for (int y = middle + 1; y < source.height(); ++y) rows.push_back(y);
    } else {
        const int left_out = -change;
        if (left_out > run_length - 2) return {};
        const int first =
            std::clamp(middle - left_out / 2, run_start + 1, run_start + run_length - 1 - left_out);
        for (int y = 0; y < source.height(); ++y) {
            if (y < first || y >= first + left_out) rows.push_back(y);
        }
    }
    return rows;
}

// `image` made of its `rows`, in that order.
QImage with_rows(const QImage& image, const std::vector<int>& rows)
{
    QImage out(image.width(), int(rows.size()), image.format());
    out.setDevicePixelRatio(image.devicePixelRatio());
    const auto row_bytes = std::size_t(image.width()) * sizeof(QRgb);
    for (int y = 0; y < out.height(); ++y) {
        std::memcpy(out.scanLine(y), image.constScanLine(rows[std::size_t(y)]), row_bytes);
    }
    return out;
}

}  // namespace

// Gives every card whose shadow is stretched a turn of the event loop of its own for its
// exact blur, a moment after the turns that showed it: blurs are what makes a turn long, and
// several cards change together.
class ExactBlurs
{
public:
    static void request(CardShadow* effect)
    {
        auto& waiting = queue();
        if (std::find(waiting.begin(), waiting.end(), effect) != waiting.end()) return;
        waiting.emplace_back(effect);
        start();
    }

private:
    static constexpr int kDelayMs = 40;

    static std::deque<QPointer<CardShadow>>& queue()
    {
        static std::deque<QPointer<CardShadow>> waiting;
        return waiting;
    }

    static void start()
    {
        static QPointer<QTimer> timer;
        if (!timer) {
            timer = new QTimer(QCoreApplication::instance());
            timer->setSingleShot(true);
            timer->setInterval(kDelayMs);
            QObject::connect(timer, &QTimer::timeout, timer, &ExactBlurs::next);
        }
        if (!timer->isActive()) timer->start();
    }

    static void next()
    {
        auto& waiting = queue();
        while (!waiting.empty()) {
            const QPointer<CardShadow> effect = waiting.front();
            waiting.pop_front();
            if (effect && effect->stretched()) {
                effect->blur_on_next_draw();
                break;
            }
        }
        if (!waiting.empty()) start();
    }
};

void CardShadow::blur_on_next_draw()
{
    blur_now_ = true;
    update();
}

bool CardShadow::stretch_known(const QImage& fresh)
{
    // The tallest known outline of the card's width has the longest straight sides.
    const Outline* known = nullptr;
    for (const Outline& o : outlines_) {
        if (o.exact && o.source.width() == fresh.width() &&
            o.source.devicePixelRatio() == fresh.devicePixelRatio() &&
            (!known || o.source.height() > known->source.height())) {
            known = &o;
        }
    }
    if (!known) return false;
    const std::vector<int> rows = stretched_rows(known->source, fresh.height());
    if (rows.empty()) return false;
    if (!replace_card(with_rows(known->drawing, rows), with_rows(known->source, rows), fresh,
                      nullptr, &shown_)) {
        return false;
    }
    outlines_.insert(outlines_.begin(), Outline{fresh, shown_, false});
    if (outlines_.size() > MAX_OUTLINES) outlines_.pop_back();
    return true;
}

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

    const bool blur_due = std::exchange(blur_now_, false) && stretched();
    if (blur_due || source.cacheKey() != source_key_ || shown_.isNull()) {
        const QImage fresh = as_image(source);
        if (blur_due) {
            // The exact drawing replaces the stand-in.
            outlines_.front() = Outline{fresh, qt_drawing(source, offset)};
            shown_ = outlines_.front().drawing;
        } else {
            // Mostly only a few rows of a card change (a label, a progress bar): `shown_` is
            // made for `shown_source_` and the newest outline, so only the rows that differ
            // from it are made again, while the outline stays.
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
            } else if (!stretch_known(fresh)) {
                outlines_.insert(outlines_.begin(), Outline{fresh, qt_drawing(source, offset)});
                if (outlines_.size() > MAX_OUTLINES) outlines_.pop_back();
                shown_ = outlines_.front().drawing;
            }
        }
        source_key_ = source.cacheKey();
        shown_source_ = fresh;
    }
    if (stretched()) ExactBlurs::request(this);

    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset, shown_);
    painter->setWorldTransform(restore);
}
