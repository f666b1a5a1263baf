// The Windows .ico writer of tools/artwork, read back field by field and through Qt's reader.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <cstdlib>
#include <iterator>

#include "tools/artwork/Artwork.h"

namespace {

unsigned le16(const QByteArray& b, qsizetype at) {
    return static_cast<unsigned>(static_cast<unsigned char>(b[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8;
}

unsigned le32(const QByteArray& b, qsizetype at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

// A picture with every kind of pixel: opaque, half transparent, fully transparent (with a
// colour that must not leak into the mask's meaning), in a pattern that shows a row or
// column order mistake.
QImage pattern(int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int alpha = (x + 2 * y) % 3 == 0 ? 0 : ((x * 7 + y) % 2 ? 255 : 128);
            image.setPixel(x, y, qRgba(x * 255 / side, y * 255 / side, (x ^ y) & 0xff, alpha));
        }
    return image;
}

QList<QImage> readAll(const QByteArray& file) {
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    QList<QImage> images;
    for (int i = 0; i < reader.imageCount(); ++i) {
        if (!reader.jumpToImage(i)) break;
        images.append(reader.read().convertToFormat(QImage::Format_ARGB32));
    }
    return images;
}

// Equal where it shows: the same alpha everywhere, the same colour where opaque. Qt's reader
// passes half transparent pixels through premultiplied alpha, so their colour may be off by
// its rounding (one step); the bytes in the file are checked exactly elsewhere.
bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qAlpha(p) != qAlpha(q)) return false;
            if (qAlpha(p) == 0) continue;
            const int slack = qAlpha(p) == 255 ? 0 : 2;
            if (std::abs(qRed(p) - qRed(q)) > slack || std::abs(qGreen(p) - qGreen(q)) > slack ||
                std::abs(qBlue(p) - qBlue(q)) > slack)
                return false;
        }
    return true;
}

TEST(WindowsIcon, DirectoryNamesEverySizeAndPointsInsideTheFile) {
    const QList<QImage> images{pattern(16), pattern(20), pattern(48), pattern(256)};
    const QByteArray file = artwork::WindowsIconFile(images);
    ASSERT_GE(file.size(), 6 + 16 * 4);
    EXPECT_EQ(le16(file, 0), 0u);
    EXPECT_EQ(le16(file, 2), 1u);  // icon
    ASSERT_EQ(le16(file, 4), 4u);
    qsizetype expectedOffset = 6 + 16 * 4;
    const unsigned sizeBytes[] = {16, 20, 48, 0};  // 256 is written as 0
    for (int i = 0; i < 4; ++i) {
        const qsizetype e = 6 + 16 * i;
        EXPECT_EQ(static_cast<unsigned char>(file[e]), sizeBytes[i]) << i;
        EXPECT_EQ(static_cast<unsigned char>(file[e + 1]), sizeBytes[i]) << i;
        EXPECT_EQ(le16(file, e + 4), 1u) << i;
        EXPECT_EQ(le16(file, e + 6), 32u) << i;
        EXPECT_EQ(le32(file, e + 12), static_cast<unsigned>(expectedOffset))
            << "entries back to back";
        expectedOffset += le32(file, e + 8);
    }
    EXPECT_EQ(expectedOffset, file.size()) << "the last entry ends the file";
    // The small ones as bitmaps with a doubled height, the 256 one as PNG.
    const qsizetype first = le32(file, 6 + 12);
    EXPECT_EQ(le32(file, first), 40u);
    EXPECT_EQ(le32(file, first + 8), 32u);
    EXPECT_EQ(file.mid(le32(file, 6 + 16 * 3 + 12), 8), QByteArray("\x89PNG\r\n\x1a\n", 8));
}

TEST(WindowsIcon, BitmapHoldsTheExactPixelsAndAMaskOfTheTransparentOnesBottomUp) {
    const QImage image = pattern(20);  // 20 pixels: a mask row is padded to 4 bytes
    const QByteArray file = artwork::WindowsIconFile({image});
    const qsizetype entry = le32(file, 6 + 12);
    const qsizetype mask = entry + 40 + 20 * 20 * 4;
    ASSERT_EQ(file.size(), mask + 20 * 4);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const qsizetype at = entry + 40 + ((19 - y) * 20 + x) * 4;
            const QRgb p = image.pixel(x, y);
            const QRgb stored = qRgba(
                static_cast<unsigned char>(file[at + 2]), static_cast<unsigned char>(file[at + 1]),
                static_cast<unsigned char>(file[at]), static_cast<unsigned char>(file[at + 3]));
            EXPECT_EQ(stored, p) << x << "," << y;
        }
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const auto byte = static_cast<unsigned char>(file[mask + (19 - y) * 4 + x / 8]);
            const bool set = (byte & (0x80 >> (x % 8))) != 0;
            EXPECT_EQ(set, qAlpha(image.pixel(x, y)) == 0) << x << "," << y;
        }
}

TEST(WindowsIcon, ReadsBackPixelForPixel) {
    const QList<QImage> images{pattern(16), pattern(32), pattern(48), pattern(256)};
    const QList<QImage> back = readAll(artwork::WindowsIconFile(images));
    ASSERT_EQ(back.size(), images.size());
    for (qsizetype i = 0; i < images.size(); ++i)
        EXPECT_TRUE(samePixels(back[i], images[i])) << images[i].width();
}

TEST(WindowsIcon, RefusesImagesAnIconCannotHold) {
    EXPECT_TRUE(artwork::WindowsIconFile({}).isEmpty());
    EXPECT_TRUE(artwork::WindowsIconFile({QImage(16, 17, QImage::Format_ARGB32)}).isEmpty());
    EXPECT_TRUE(artwork::WindowsIconFile({QImage(512, 512, QImage::Format_ARGB32)}).isEmpty());
    EXPECT_TRUE(artwork::WindowsIconFile({pattern(16), QImage()}).isEmpty());
}

TEST(WindowsIcon, ProgramIconHoldsTheDrawnIconAtEverySize) {
    const QList<QImage> back = readAll(artwork::WindowsProgramIcon());
    ASSERT_EQ(back.size(), static_cast<qsizetype>(std::size(artwork::kWindowsIconSizes)));
    for (qsizetype i = 0; i < back.size(); ++i) {
        const int side = artwork::kWindowsIconSizes[i];
        EXPECT_TRUE(samePixels(back[i], artwork::ProgramIcon(side))) << side;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Fonts for the drawn text, no screen: also when CTest lists the tests at build time.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
