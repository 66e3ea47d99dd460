// Camera orientation: all eight orientations of JPEG (Exif) and TIFF files
// give the upright picture, compared with the stored picture turned by
// QTransform; the draw size is asked with the upright size; damaged or
// hostile Exif blocks read as upright.
#include "pictures/ExifOrientation.h"
#include "pictures/PictureLoader.h"
#include "tests/support/DamagedFiles.h"
#include "tests/support/EncodedPictures.h"
#include "tests/support/TestFiles.h"

#include <QBuffer>
#include <QTransform>
#include <gtest/gtest.h>
#include <vector>

namespace quorvel {
namespace {

struct IfdEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t value;
};

void append(QByteArray& out, std::uint32_t value, int width, bool bigEndian)
{
    for (int i = 0; i < width; ++i)
        out.append(char(value >> (8 * (bigEndian ? width - 1 - i : i))));
}

// A TIFF-structured block with one directory at offset 8 (or `ifd`).
QByteArray tiffBlock(bool bigEndian, const std::vector<IfdEntry>& entries, std::uint32_t ifd = 8, int declared = -1)
{
    QByteArray out = bigEndian ? QByteArray("MM") : QByteArray("II");
    append(out, 42, 2, bigEndian);
    append(out, ifd, 4, bigEndian);
    append(out, declared < 0 ? std::uint32_t(entries.size()) : std::uint32_t(declared), 2, bigEndian);
    for (const IfdEntry& e : entries) {
        append(out, e.tag, 2, bigEndian);
        append(out, e.type, 2, bigEndian);
        append(out, e.count, 4, bigEndian);
        // The value left-justified in the entry: BYTE, SHORT/SSHORT, or four bytes.
        const int width = e.type == 1 ? 1 : e.type == 3 || e.type == 8 ? 2 : 4;
        append(out, e.value, width, bigEndian);
        append(out, 0, 4 - width, bigEndian);
    }
    append(out, 0, 4, bigEndian); // no next directory
    return out;
}

QByteArray exifSegment(const QByteArray& tiff)
{
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    append(segment, std::uint32_t(payload.size() + 2), 2, true);
    return segment + payload;
}

// `segments` put right after the start-of-image marker.
QByteArray withSegments(const QByteArray& jpeg, const QByteArray& segments)
{
    return jpeg.left(2) + segments + jpeg.mid(2);
}

QByteArray orientationExif(int orientation, bool bigEndian = false, std::uint16_t type = 3)
{
    return exifSegment(tiffBlock(bigEndian, { { 0x010f, 2, 4, 0 }, { 0x0112, type, 1, std::uint32_t(orientation) } }));
}

// The file with its orientation entry retyped to SLONG, as some cameras write it.
QByteArray withSignedLongOrientation(QByteArray tiff)
{
    const bool bigEndian = tiff.startsWith("MM");
    const auto read = [&](qsizetype at, int width) {
        std::uint32_t value = 0;
        for (int i = 0; i < width; ++i)
            value |= std::uint32_t(uchar(tiff[at + i])) << (8 * (bigEndian ? width - 1 - i : i));
        return value;
    };
    const qsizetype ifd = read(4, 4);
    for (std::uint32_t i = 0, count = read(ifd, 2); i < count; ++i) {
        const qsizetype entry = ifd + 2 + qsizetype(i) * 12;
        if (read(entry, 2) != 0x0112)
            continue;
        QByteArray retyped;
        append(retyped, 9, 2, bigEndian);
        append(retyped, 1, 4, bigEndian);
        append(retyped, read(entry + 8, 2), 4, bigEndian);
        tiff.replace(entry + 2, retyped.size(), retyped);
    }
    return tiff;
}

// Blocks of distinct colours, 16 x 16 by default: JPEG keeps them nearly exact, and any
// turn or mirror moves them visibly.
QImage blockPicture(QSize size, int side = 16)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int block = x / side + 7 * (y / side);
            image.setPixel(x, y, qRgb((block * 67) % 256, (block * 151 + 40) % 256, (block * 29 + 200) % 256));
        }
    }
    return image;
}

// A different colour in every pixel, for lossless files.
QImage pixelPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * 5 + y * 53) & 255, (x * y + 9) & 255));
    }
    return image;
}

QByteArray jpegOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 100);
    return bytes;
}

// What a viewer does to the stored picture to show it upright.
QTransform uprightTransform(int orientation)
{
    switch (orientation) {
    case 2:
        return QTransform(-1, 0, 0, 1, 0, 0);
    case 3:
        return QTransform().rotate(180);
    case 4:
        return QTransform(1, 0, 0, -1, 0, 0);
    case 5:
        return QTransform(0, 1, 1, 0, 0, 0);
    case 6:
        return QTransform().rotate(90);
    case 7:
        return QTransform(0, -1, -1, 0, 0, 0);
    case 8:
        return QTransform().rotate(270);
    default:
        return {};
    }
}

const QImage& pixelsOf(const DecodeResult& result)
{
    return dynamic_cast<const RasterPicture&>(*result.picture).image();
}

int largestDifference(const QImage& got, const QImage& want)
{
    int largest = 0;
    for (int y = 0; y < want.height(); ++y) {
        for (int x = 0; x < want.width(); ++x) {
            const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
            largest = std::max({ largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                std::abs(qBlue(a) - qBlue(b)) });
        }
    }
    return largest;
}

TEST(ExifOrientation, everyOrientationGivesTheUprightPicture)
{
    const QSize stored(64, 48);
    const QImage pixels = pixelPicture(stored);
    const QByteArray jpeg = jpegOf(blockPicture(stored));
    // The JPEG's own pixels as stored, so the comparison is exact.
    const DecodeResult plain = decodeJpeg(test::requestFor(jpeg));
    ASSERT_TRUE(plain.ok());
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QByteArray oriented = withSegments(jpeg, orientationExif(orientation, orientation % 2 == 0));
        const QByteArray tiff = test::tiffFile(pixels, std::uint16_t(orientation));
        test::saveFuzzSeed(QStringLiteral("exif"), QStringLiteral("jpeg-%1").arg(orientation), oriented.left(200));
        test::saveFuzzSeed(QStringLiteral("loader"), QStringLiteral("jpeg-orientation-%1").arg(orientation),
            QByteArray(1, char(5)) + oriented);
        test::saveFuzzSeed(QStringLiteral("tiff"), QStringLiteral("orientation-%1").arg(orientation), tiff);

        struct Decoded {
            const char* format;
            DecodeResult result;
            QImage reference;
        };
        const Decoded decoded[] = {
            { "JPEG", decodeJpeg(test::requestFor(oriented)),
                pixelsOf(plain).transformed(uprightTransform(orientation)) },
            { "JPEG SLONG", decodeJpeg(test::requestFor(withSegments(jpeg, orientationExif(orientation, true, 9)))),
                pixelsOf(plain).transformed(uprightTransform(orientation)) },
            { "TIFF", decodeTiff(test::requestFor(tiff)), pixels.transformed(uprightTransform(orientation)) },
            { "TIFF SLONG", decodeTiff(test::requestFor(withSignedLongOrientation(tiff))),
                pixels.transformed(uprightTransform(orientation)) },
        };
        for (const Decoded& d : decoded) {
            SCOPED_TRACE(d.format);
            ASSERT_TRUE(d.result.ok()) << d.result.error.toStdString();
            EXPECT_EQ(d.reference.size(), orientation >= 5 ? stored.transposed() : stored);
            EXPECT_EQ(d.result.picture->size(), d.reference.size());
            ASSERT_EQ(pixelsOf(d.result).size(), d.reference.size());
            EXPECT_EQ(largestDifference(pixelsOf(d.result), d.reference), 0);
        }
    }
}

TEST(ExifOrientation, theDrawSizeIsAskedWithTheUprightSizeAndScalesTheStoredPicture)
{
    // A phone photo held sideways: stored 1600 x 1200, shown 1200 x 1600.
    const QImage stored = blockPicture({ 1600, 1200 }, 400);
    const QByteArray jpeg = withSegments(jpegOf(stored), orientationExif(6));
    const QByteArray tiff = test::tiffFile(stored, 6);
    const QImage upright = stored.transformed(uprightTransform(6));
    struct DrawCase {
        const char* name;
        DecodeFn decode;
        QByteArray bytes;
        QSize held; // the pixels kept: DCT-scaled (JPEG) or scaled in bands (TIFF)
    };
    const DrawCase cases[] = {
        { "jpeg", &decodeJpeg, jpeg, { 150, 200 } },
        { "tiff", &decodeTiff, tiff, { 150, 200 } },
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        QSize asked;
        DecodeRequest request = test::requestFor(c.bytes);
        request.drawSize = [&asked](QSize nominal) {
            asked = nominal;
            return QSize(150, 200);
        };
        const DecodeResult result = c.decode(request);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_EQ(asked, QSize(1200, 1600));
        EXPECT_EQ(result.picture->size(), QSize(1200, 1600));
        EXPECT_EQ(pixelsOf(result).size(), c.held);
        // The top-left block of the upright picture is at the top left.
        const QImage drawn = result.picture->render({ 150, 200 });
        for (const QPoint at : { QPoint(10, 10), QPoint(140, 10), QPoint(10, 190), QPoint(140, 190) }) {
            const QRgb got = drawn.pixel(at);
            const QRgb want = upright.pixel(at * 8);
            EXPECT_NEAR(qRed(got), qRed(want), 12);
            EXPECT_NEAR(qGreen(got), qGreen(want), 12);
            EXPECT_NEAR(qBlue(got), qBlue(want), 12);
        }
    }

    // The loader passes the same.
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("phone.jpg"));
    test::writeBytes(path, jpeg);
    Picture picture;
    loadPicture(picture, path);
    EXPECT_EQ(picture.size(), QSize(1200, 1600));
}

TEST(ExifOrientation, damagedOrHostileBlocksReadAsUpright)
{
    const auto le = [](const std::vector<IfdEntry>& entries) { return tiffBlock(false, entries); };
    const IfdEntry six { 0x0112, 3, 1, 6 };
    QByteArray cutEntry = le({ { 0x010f, 2, 4, 0 }, six });
    cutEntry.chop(8);

    struct BlockCase {
        const char* name;
        QByteArray tiff;
        int orientation;
    };
    const BlockCase blocks[] = {
        { "little_endian", le({ six }), 6 },
        { "big_endian", tiffBlock(true, { { 0x0100, 4, 1, 640 }, { 0x0112, 3, 1, 8 } }), 8 },
        { "long_value", le({ { 0x0112, 4, 1, 3 } }), 3 },
        { "byte_value", tiffBlock(true, { { 0x0112, 1, 1, 7 } }), 7 },
        { "signed_short_value", tiffBlock(true, { { 0x0112, 8, 1, 5 } }), 5 },
        { "signed_long_value", le({ { 0x0112, 9, 1, 6 } }), 6 },
        { "signed_long_big_endian", tiffBlock(true, { { 0x010f, 2, 4, 0 }, { 0x0112, 9, 1, 8 } }), 8 },
        { "signed_short_negative", le({ { 0x0112, 8, 1, 0xfffa } }), 1 },
        { "signed_long_negative", le({ { 0x0112, 9, 1, 0xfffffffa } }), 1 },
        { "signed_long_two_values", le({ { 0x0112, 9, 2, 6 } }), 1 },
        { "value_0", le({ { 0x0112, 3, 1, 0 } }), 1 },
        { "value_9", le({ { 0x0112, 3, 1, 9 } }), 1 },
        { "two_values", le({ { 0x0112, 3, 2, 6 } }), 1 },
        { "ascii_type", le({ { 0x0112, 2, 1, 6 } }), 1 },
        { "no_orientation", le({ { 0x0100, 4, 1, 640 } }), 1 },
        { "directory_past_the_end", tiffBlock(false, { six }, 4000), 1 },
        { "directory_in_the_header", tiffBlock(false, { six }, 2), 1 },
        { "entry_count_65535", tiffBlock(false, { { 0x0100, 4, 1, 640 } }, 8, 65535), 1 },
        { "entry_cut_short", cutEntry, 1 },
        { "bigtiff", QByteArray("II\x2b\0\x08\0\0\0", 8) + le({ six }).mid(8), 1 },
        { "bad_byte_order", QByteArray("IM") + le({ six }).mid(2), 1 },
        { "empty", {}, 1 },
    };
    for (const BlockCase& c : blocks) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tiffOrientation(
                      std::span(reinterpret_cast<const std::uint8_t*>(c.tiff.constData()), std::size_t(c.tiff.size()))),
            c.orientation);
    }

    const QByteArray jpeg = jpegOf(blockPicture({ 32, 16 }));
    QByteArray app1PastTheEnd = orientationExif(6);
    app1PastTheEnd[2] = char(0x7f);
    const QByteArray xmp = QByteArray("\xff\xe1\x00\x10http://ns.ad\0", 18);
    // Before the end-of-image marker: after the scan, where the reader stops.
    const QByteArray afterScan = jpeg.left(jpeg.size() - 2) + orientationExif(6) + jpeg.right(2);
    QByteArray flood;
    for (int i = 0; i < 300; ++i)
        flood += QByteArray("\xff\xe2\x00\x02", 4);

    struct JpegCase {
        const char* name;
        QByteArray bytes;
        int orientation;
        bool decodes = true; // a picture, whatever its Exif block
    };
    const JpegCase jpegs[] = {
        { "plain", jpeg, 1 },
        { "exif_6", withSegments(jpeg, orientationExif(6)), 6 },
        { "exif_6_signed_long", withSegments(jpeg, orientationExif(6, true, 9)), 6 },
        { "after_xmp", withSegments(jpeg, xmp + orientationExif(7)), 7 },
        { "fill_bytes", withSegments(jpeg, QByteArray("\xff\xff") + orientationExif(5)), 5 },
        { "segment_past_the_end", withSegments(jpeg, app1PastTheEnd), 1, false },
        { "exif_without_tiff", withSegments(jpeg, exifSegment({})), 1 },
        { "exif_after_the_scan", afterScan, 1 },
        { "segment_flood", withSegments(jpeg, flood + orientationExif(6)), 1 },
        { "not_a_jpeg", QByteArray("\x89PNG") + orientationExif(6), 1, false },
    };
    for (const JpegCase& c : jpegs) {
        SCOPED_TRACE(c.name);
        test::saveFuzzSeed(QStringLiteral("exif"), QString::fromLatin1(c.name), c.bytes.left(300));
        const auto bytes
            = std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.constData()), std::size_t(c.bytes.size()));
        EXPECT_EQ(jpegOrientation(bytes), c.orientation);
        // A damaged block never fails the picture.
        const DecodeResult result = decodeJpeg(test::requestFor(c.bytes));
        if (c.decodes) {
            ASSERT_TRUE(result.ok()) << result.error.toStdString();
            EXPECT_EQ(result.picture->size(), c.orientation >= 5 ? QSize(16, 32) : QSize(32, 16));
        }
    }
}

TEST(ExifOrientation, damagedCopiesOfAnOrientedJpegGiveAPictureOrAMessage)
{
    const QByteArray file = withSegments(jpegOf(blockPicture({ 16, 8 })), orientationExif(6));
    test::expectCleanWhenDamaged(&decodeJpeg, file);
}

} // namespace
} // namespace quorvel
