// Draws the application's four images: a shield with a check mark (logo, window icon,
// splash screen) and a document with an upload arrow (drop zone icon).
// Usage: artwork <output-folder>
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtEndian>
#include <cstdio>

#include "palette.h"

namespace {

QColor colour(const QString& hex, int alpha = 255)
{
    QColor c(hex);
    c.setAlpha(alpha);
    return c;
}

// The shield outline in a 100 × 100 box: flat top with rounded corners, sides curving down
// to a point at the bottom centre.
QPainterPath shield_path()
{
    QPainterPath p;
    p.moveTo(50, 4);
    p.cubicTo(62, 11, 76, 14, 89, 14);
    p.cubicTo(91, 14, 92, 15, 92, 17);
    p.lineTo(92, 46);
    p.cubicTo(92, 71, 75, 88, 50, 97);
    p.cubicTo(25, 88, 8, 71, 8, 46);
    p.lineTo(8, 17);
    p.cubicTo(8, 15, 9, 14, 11, 14);
    p.cubicTo(24, 14, 38, 11, 50, 4);
    p.closeSubpath();
    return p;
}

// A transparent square of `size` pixels on which `draw` paints in units of 1/100 of its side.
template <typename Draw>
QImage draw_square(int size, Draw draw)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 100.0, size / 100.0);
    draw(painter);
    painter.end();
    return image;
}

// The shield-and-check logo on a transparent square of `size` pixels.
QImage draw_logo(int size)
{
    return draw_square(size, [](QPainter& painter) {
        const QPainterPath outer = shield_path();
        QLinearGradient body(0, 0, 100, 100);
        body.setColorAt(0, colour(Palette::BLUE));
        body.setColorAt(1, colour(Palette::BLUE_DARK));
        painter.fillPath(outer, body);

        // An inner rim, lighter at the top, gives the shield some depth.
        QTransform inset;
        inset.translate(50, 50);
        inset.scale(0.84, 0.84);
        inset.translate(-50, -48);
        const QPainterPath inner = inset.map(outer);
        QLinearGradient rim(0, 0, 0, 100);
        rim.setColorAt(0, colour(QStringLiteral("#ffffff"), 70));
        rim.setColorAt(1, colour(QStringLiteral("#ffffff"), 10));
        painter.setPen(QPen(QBrush(rim), 2.2));
        painter.setBrush(colour(Palette::BG, 60));
        painter.drawPath(inner);

        QPainterPath check;
        check.moveTo(30, 50);
        check.lineTo(44, 64);
        check.lineTo(71, 35);
        QPen pen(colour(Palette::GREEN), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(check);
    });
}

// A document with a folded corner and an upward arrow, on a transparent square.
QImage draw_drop_icon(int size)
{
    return draw_square(size, [](QPainter& painter) {
        QPainterPath page;
        page.moveTo(22, 10);
        page.lineTo(60, 10);
        page.lineTo(80, 30);
        page.lineTo(80, 86);
        page.quadTo(80, 90, 76, 90);
        page.lineTo(22, 90);
        page.quadTo(18, 90, 18, 86);
        page.lineTo(18, 14);
        page.quadTo(18, 10, 22, 10);
        page.closeSubpath();
        QLinearGradient fill(0, 10, 0, 90);
        fill.setColorAt(0, colour(Palette::BG2));
        fill.setColorAt(1, colour(Palette::CARD));
        painter.setPen(QPen(colour(Palette::BLUE), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(fill);
        painter.drawPath(page);

        QPainterPath fold;
        fold.moveTo(60, 10);
        fold.lineTo(60, 26);
        fold.quadTo(60, 30, 64, 30);
        fold.lineTo(80, 30);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(fold);

        QPen arrow(colour(Palette::GREEN), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(arrow);
        painter.drawLine(QPointF(49, 76), QPointF(49, 44));
        QPainterPath head;
        head.moveTo(36, 56);
        head.lineTo(49, 43);
        head.lineTo(62, 56);
        painter.drawPath(head);
    });
}

// The start-up image: the logo and the product's name on the window's dark gradient.
QImage draw_splash(const QString& family)
{
    const int width = 640;
    const int height = 360;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    QLinearGradient background(0, 0, width, height);
    background.setColorAt(0, colour(Palette::BG));
    background.setColorAt(1, colour(Palette::BG2));
    painter.fillRect(image.rect(), background);
    QRadialGradient glow(QPointF(width * 0.3, height * 0.35), width * 0.6);
    glow.setColorAt(0, QColor(28, 104, 191, 60));
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(image.rect(), glow);

    painter.drawImage(QPointF(60, 100), draw_logo(160));

    // Text as outlines of the bundled font, so the picture does not depend on system fonts.
    auto draw_text = [&](const QString& text, double pixel_size, double spacing, QPointF at,
                         const QColor& ink) {
        QFont font(family);
        font.setPixelSize(qRound(pixel_size));
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        QPainterPath path;
        path.addText(at, font, text);
        painter.fillPath(path, ink);
    };
    draw_text(QStringLiteral("VERMIKO"), 54, 2, QPointF(250, 185), colour(Palette::TEXT));
    draw_text(QStringLiteral("WERYFIKATOR DOKUMENTU"), 17, 3, QPointF(253, 220),
              colour(Palette::BLUE));
    painter.setPen(QPen(colour(Palette::BORDER), 1));
    painter.drawRect(QRectF(0.5, 0.5, width - 1, height - 1));
    painter.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

QByteArray png_bytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void put16(QByteArray& out, quint16 v)
{
    const quint16 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 2);
}

void put32(QByteArray& out, quint32 v)
{
    const quint32 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 4);
}

// A multi-size ICO with PNG-compressed entries (read by Windows Vista and later, and by
// Qt's ico plugin). Qt's own ico writer stores one size per file only.
QByteArray ico_bytes(const QList<int>& sizes)
{
    QList<QByteArray> images;
    for (int size : sizes) images.append(png_bytes(draw_logo(size)));

    QByteArray out;
    put16(out, 0);  // reserved
    put16(out, 1);  // type: icon
    put16(out, static_cast<quint16>(sizes.size()));
    quint32 offset = 6 + 16 * static_cast<quint32>(sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        const int size = sizes[i];
        out.append(static_cast<char>(size >= 256 ? 0 : size));  // 0 means 256
        out.append(static_cast<char>(size >= 256 ? 0 : size));
        out.append('\0');  // no palette
        out.append('\0');  // reserved
        put16(out, 1);     // colour planes
        put16(out, 32);    // bits per pixel
        put32(out, static_cast<quint32>(images[i].size()));
        put32(out, offset);
        offset += static_cast<quint32>(images[i].size());
    }
    for (const QByteArray& image : images) out.append(image);
    return out;
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv)
{
    // Drawing needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: artwork <output-folder>\n");
        return 2;
    }
    const QDir out(args[1]);
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(args[1]));
        return 1;
    }

    QString family = QStringLiteral("Poppins");
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(ARTWORK_FONT_FILE));
    if (id != -1 && !QFontDatabase::applicationFontFamilies(id).isEmpty()) {
        family = QFontDatabase::applicationFontFamilies(id).first();
    } else {
        std::fprintf(stderr, "warning: %s not loaded; the splash text uses another font\n",
                     ARTWORK_FONT_FILE);
    }

    const struct
    {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"logo.png", png_bytes(draw_logo(256))},
        {"drop_icon.png", png_bytes(draw_drop_icon(128))},
        {"splash.png", png_bytes(draw_splash(family))},
        {"app_icon.ico", ico_bytes({16, 24, 32, 48, 64, 128, 256})},
    };
    int failures = 0;
    for (const auto& file : files) {
        const QString path = out.filePath(QString::fromLatin1(file.name));
        if (file.bytes.isEmpty() || !write_file(path, file.bytes)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        } else {
            std::printf("%s (%lld bytes)\n", qPrintable(path),
                        static_cast<long long>(file.bytes.size()));
        }
    }
    return failures == 0 ? 0 : 1;
}
