#include "tools/artwork/Artwork.h"

#include <QBuffer>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace artwork {

namespace {

void put16(QByteArray& out, unsigned value) {
    out.append(static_cast<char>(value & 0xffu));
    out.append(static_cast<char>((value >> 8) & 0xffu));
}

void put32(QByteArray& out, unsigned value) {
    put16(out, value & 0xffffu);
    put16(out, value >> 16);
}

// One image as an icon resource entry: BITMAPINFOHEADER (height doubled for the mask),
// the BGRA rows bottom-up, then the 1-bit AND mask bottom-up, rows padded to 32 bits; a mask
// bit is set where the pixel is fully transparent.
QByteArray bitmapEntry(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const auto side = static_cast<unsigned>(image.width());
    const unsigned maskStride = (side + 31) / 32 * 4;
    QByteArray out;
    put32(out, 40);
    put32(out, side);
    put32(out, side * 2);
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, 0);   // BI_RGB
    put32(out, side * side * 4 + maskStride * side);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (int y = image.height() - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            out.append(static_cast<char>(qBlue(p)));
            out.append(static_cast<char>(qGreen(p)));
            out.append(static_cast<char>(qRed(p)));
            out.append(static_cast<char>(qAlpha(p)));
        }
    }
    for (int y = image.height() - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QByteArray bits(static_cast<qsizetype>(maskStride), '\0');
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) == 0)
                bits[x / 8] = static_cast<char>(bits[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(bits);
    }
    return out;
}

QByteArray pngEntry(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "png")) return {};
    return out;
}

QPainterPath roundedRect(double x, double y, double w, double h, double r) {
    QPainterPath p;
    p.addRoundedRect(QRectF(x, y, w, h), r, r);
    return p;
}

}  // namespace

QImage HandPointer() {
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);

    // Drawn around the fingertip at (24, 24): the index finger points straight up, three
    // folded fingers sit on the palm to its right, the thumb lies against its left side.
    QPainterPath hand = roundedRect(21.5, 24.0, 5.0, 14.0, 2.5);   // index finger
    hand = hand.united(roundedRect(26.0, 31.0, 4.5, 8.0, 2.2));    // middle finger
    hand = hand.united(roundedRect(30.0, 32.0, 4.5, 7.0, 2.2));    // ring finger
    hand = hand.united(roundedRect(34.0, 33.5, 4.0, 6.0, 2.0));    // little finger
    hand = hand.united(roundedRect(21.5, 35.0, 17.0, 11.0, 3.0));  // palm
    QPainterPath thumb;
    thumb.moveTo(22.0, 42.0);
    thumb.lineTo(16.5, 36.5);
    thumb.cubicTo(15.5, 35.0, 17.5, 33.0, 19.0, 34.0);
    thumb.lineTo(22.5, 37.0);
    thumb.closeSubpath();
    hand = hand.united(thumb).simplified();

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    p.setPen(QPen(Qt::black, 1.2));
    p.drawPath(hand);
    // The creases between the folded fingers.
    p.setPen(QPen(Qt::black, 0.9));
    p.drawLine(QPointF(26.5, 35.0), QPointF(26.5, 38.5));
    p.drawLine(QPointF(30.3, 35.5), QPointF(30.3, 38.5));
    p.drawLine(QPointF(34.2, 36.0), QPointF(34.2, 38.5));
    p.end();
    return image;
}

QImage ProgramIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(size / 64.0, size / 64.0);  // drawn on a 64 x 64 grid

    // The unit: a dark bezel with a green display.
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.5));
    p.setBrush(QColor(0x4a, 0x50, 0x58));
    p.drawRoundedRect(QRectF(3, 8, 58, 44), 6, 6);
    p.setPen(QPen(QColor(0x1c, 0x2a, 0x10), 1.0));
    p.setBrush(QColor(0xb8, 0xd8, 0x78));
    p.drawRect(QRectF(9, 14, 46, 26));

    // Two lines of text on the display.
    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(QColor(0x10, 0x20, 0x08));
    p.drawText(QRectF(11, 14, 42, 14), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Aä"));
    p.fillRect(QRectF(12, 31, 26, 3), QColor(0x10, 0x20, 0x08));

    // Keys under the display.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd0, 0xd0, 0xd0));
    for (int i = 0; i < 4; ++i) p.drawRoundedRect(QRectF(10 + i * 9, 44, 6, 4), 1, 1);

    // The download arrow going into the unit.
    QPolygonF arrow;
    arrow << QPointF(47, 26) << QPointF(55, 26) << QPointF(55, 40) << QPointF(61, 40)
          << QPointF(51, 52) << QPointF(41, 40) << QPointF(47, 40);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(QColor(0x1e, 0x5a, 0xc8));
    p.drawPolygon(arrow);
    p.end();
    return image;
}

QByteArray WindowsIconFile(const QList<QImage>& images) {
    if (images.isEmpty() || images.size() > 0xffff) return {};
    QList<QByteArray> entries;
    for (const QImage& image : images) {
        if (image.width() != image.height() || image.width() < 1 || image.width() > 256) return {};
        entries.append(image.width() <= 64 ? bitmapEntry(image) : pngEntry(image));
        if (entries.last().isEmpty()) return {};
    }
    QByteArray out;
    put16(out, 0);  // reserved
    put16(out, 1);  // an icon, not a cursor
    put16(out, static_cast<unsigned>(images.size()));
    auto offset = static_cast<unsigned>(6 + 16 * images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const auto side = static_cast<unsigned>(images[i].width());
        out.append(static_cast<char>(side == 256 ? 0 : side));  // 0 stands for 256
        out.append(static_cast<char>(side == 256 ? 0 : side));
        out.append('\0');  // no palette
        out.append('\0');
        put16(out, 1);   // planes
        put16(out, 32);  // bits per pixel
        put32(out, static_cast<unsigned>(entries[i].size()));
        put32(out, offset);
        offset += static_cast<unsigned>(entries[i].size());
    }
    for (const QByteArray& entry : entries) out.append(entry);
    return out;
}

QByteArray WindowsProgramIcon() {
    QList<QImage> images;
    for (const int side : kWindowsIconSizes) images.append(ProgramIcon(side));
    return WindowsIconFile(images);
}

}  // namespace artwork
