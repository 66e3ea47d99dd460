// TIFF decoding: files written by libtiff itself in the common sample
// layouts and compressions, strips and tiles, compared pixel by pixel; the
// row-band path against the whole decode; broken files that must fail with a
// message.
#include "pictures/Decoder.h"
#include "pictures/Resample.h"
#include "tests/support/DamagedFiles.h"
#include "tests/support/EncodedPictures.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <vector>

namespace quorvel {
namespace {

constexpr int kWidth = 37; // ragged against 16-pixel tiles and 8-pixel JPEG blocks
constexpr int kHeight = 23;

enum class Samples { Rgb8, Blocks8, Rgb16, Grey8, Bilevel, Palette8, RgbaUnassociated, RgbaAssociated };

struct TiffCase {
    const char* name;
    Samples samples;
    std::uint16_t compression;
    std::uint32_t tileSide = 0;
    std::uint32_t rowsPerStrip = 4;
    int tolerance = 0;
};

int red(int x, int y)
{
    return (x * 37 + y * 11) & 255;
}
int green(int x, int y)
{
    return (x * 5 + y * 53 + 17) & 255;
}
int blue(int x, int y)
{
    return (x * y * 3 + 40) & 255;
}
int alpha(int x, int y)
{
    return (x * 29 + y * 7) & 255;
}
bool black(int x, int y)
{
    return (x / 3 + y / 2) % 2 != 0;
}
int paletteIndex(int x, int y)
{
    return (x * 7 + y * 13) & 255;
}
QRgb paletteColor(int index)
{
    return qRgb((index * 37) & 255, (index * 91 + 7) & 255, (index * 53 + 200) & 255);
}
// Flat 8 x 8 blocks, so JPEG keeps them nearly exact.
QRgb blockColor(int x, int y)
{
    static const QRgb kColors[]
        = { qRgb(250, 20, 20), qRgb(20, 230, 40), qRgb(30, 40, 240), qRgb(240, 240, 240), qRgb(10, 10, 10) };
    return kColors[(x / 8 + 2 * (y / 8)) % 5];
}

// The pixel the decoder must produce, premultiplied.
QRgb expectedPixel(Samples samples, int x, int y)
{
    switch (samples) {
    case Samples::Rgb8:
    case Samples::Rgb16:
        return qRgb(red(x, y), green(x, y), blue(x, y));
    case Samples::Blocks8:
        return blockColor(x, y);
    case Samples::Grey8:
        return qRgb(red(x, y), red(x, y), red(x, y));
    case Samples::Bilevel:
        return black(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    case Samples::Palette8:
        return paletteColor(paletteIndex(x, y));
    case Samples::RgbaUnassociated:
    case Samples::RgbaAssociated:
        return qPremultiply(qRgba(red(x, y), green(x, y), blue(x, y), alpha(x, y)));
    }
    return 0;
}

test::TiffLayout layoutOf(const TiffCase& c)
{
    test::TiffLayout layout;
    layout.compression = c.compression;
    layout.tileSide = c.tileSide;
    layout.rowsPerStrip = c.rowsPerStrip;
    switch (c.samples) {
    case Samples::Rgb16:
        layout.bitsPerSample = 16;
        break;
    case Samples::Grey8:
        layout.photometric = PHOTOMETRIC_MINISBLACK;
        layout.samplesPerPixel = 1;
        break;
    case Samples::Bilevel:
        layout.photometric = PHOTOMETRIC_MINISWHITE;
        layout.samplesPerPixel = 1;
        layout.bitsPerSample = 1;
        break;
    case Samples::Palette8:
        layout.photometric = PHOTOMETRIC_PALETTE;
        layout.samplesPerPixel = 1;
        for (int channel = 0; channel < 3; ++channel) {
            for (int i = 0; i < 256; ++i) {
                const QRgb color = paletteColor(i);
                const int value = channel == 0 ? qRed(color) : channel == 1 ? qGreen(color) : qBlue(color);
                layout.colormap.push_back(std::uint16_t(value * 257));
            }
        }
        break;
    case Samples::RgbaUnassociated:
        layout.samplesPerPixel = 4;
        layout.extraSample = EXTRASAMPLE_UNASSALPHA;
        break;
    case Samples::RgbaAssociated:
        layout.samplesPerPixel = 4;
        layout.extraSample = EXTRASAMPLE_ASSOCALPHA;
        break;
    default:
        break;
    }
    return layout;
}

std::vector<std::uint8_t> samplesOf(Samples samples, int width, int height)
{
    std::vector<std::uint8_t> out;
    for (int y = 0; y < height; ++y) {
        if (samples == Samples::Bilevel) {
            std::vector<std::uint8_t> row(std::size_t(width + 7) / 8);
            for (int x = 0; x < width; ++x) {
                if (black(x, y))
                    row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
            }
            out.insert(out.end(), row.begin(), row.end());
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const int r = red(x, y), g = green(x, y), b = blue(x, y), a = alpha(x, y);
            switch (samples) {
            case Samples::Rgb8:
                out.insert(out.end(), { std::uint8_t(r), std::uint8_t(g), std::uint8_t(b) });
                break;
            case Samples::Blocks8: {
                const QRgb color = blockColor(x, y);
                out.insert(
                    out.end(), { std::uint8_t(qRed(color)), std::uint8_t(qGreen(color)), std::uint8_t(qBlue(color)) });
                break;
            }
            case Samples::Rgb16:
                for (const int value : { r, g, b }) {
                    const std::uint16_t wide = std::uint16_t(value * 257);
                    const auto* bytes
                        = reinterpret_cast<const std::uint8_t*>(&wide); // native order, as libtiff takes it
                    out.insert(out.end(), bytes, bytes + 2);
                }
                break;
            case Samples::Grey8:
                out.push_back(std::uint8_t(r));
                break;
            case Samples::Palette8:
                out.push_back(std::uint8_t(paletteIndex(x, y)));
                break;
            case Samples::RgbaUnassociated:
                out.insert(out.end(), { std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), std::uint8_t(a) });
                break;
            case Samples::RgbaAssociated: {
                const QRgb premultiplied = qPremultiply(qRgba(r, g, b, a));
                out.insert(out.end(),
                    { std::uint8_t(qRed(premultiplied)), std::uint8_t(qGreen(premultiplied)),
                        std::uint8_t(qBlue(premultiplied)), std::uint8_t(a) });
                break;
            }
            default:
                break;
            }
        }
    }
    return out;
}

QByteArray writeCase(const TiffCase& c, int width = kWidth, int height = kHeight)
{
    return test::tiffFile(width, height, layoutOf(c), samplesOf(c.samples, width, height));
}

DecodeResult decodeBytes(const QByteArray& bytes, DrawSizeFn drawSize = {})
{
    DecodeRequest request = test::requestFor(bytes);
    request.drawSize = std::move(drawSize);
    return decodeTiff(request);
}

const QImage& pixelsOf(const DecodeResult& result)
{
    return dynamic_cast<const RasterPicture&>(*result.picture).image();
}

const TiffCase kCases[] = {
    { "rgb8_none_strips", Samples::Rgb8, COMPRESSION_NONE },
    { "rgb8_lzw_strips", Samples::Rgb8, COMPRESSION_LZW },
    { "rgb8_packbits_strips", Samples::Rgb8, COMPRESSION_PACKBITS },
    { "rgb8_lzw_tiles", Samples::Rgb8, COMPRESSION_LZW, 16 },
    { "rgb8_deflate_tiles", Samples::Rgb8, COMPRESSION_ADOBE_DEFLATE, 16 },
    { "rgb8_jpeg_strips", Samples::Blocks8, COMPRESSION_JPEG, 0, 8, 10 },
    { "rgb8_jpeg_tiles", Samples::Blocks8, COMPRESSION_JPEG, 16, 4, 10 },
    { "rgb16_deflate_strips", Samples::Rgb16, COMPRESSION_ADOBE_DEFLATE },
    { "grey8_lzw_strips", Samples::Grey8, COMPRESSION_LZW },
    { "bilevel_none", Samples::Bilevel, COMPRESSION_NONE },
    { "bilevel_g3", Samples::Bilevel, COMPRESSION_CCITTFAX3 },
    { "bilevel_g4_one_strip", Samples::Bilevel, COMPRESSION_CCITTFAX4, 0, kHeight },
    { "palette8_lzw_strips", Samples::Palette8, COMPRESSION_LZW },
    { "rgba_unassociated_deflate", Samples::RgbaUnassociated, COMPRESSION_ADOBE_DEFLATE, 0, 4, 1 },
    { "rgba_associated_lzw_tiles", Samples::RgbaAssociated, COMPRESSION_LZW, 16, 4, 1 },
};

TEST(TiffDecoder, decodesEverySampleLayoutAndCompression)
{
    for (const TiffCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = writeCase(c);
        ASSERT_FALSE(file.isEmpty());
        test::saveFuzzSeed(QStringLiteral("tiff"), QString::fromLatin1(c.name), file);
        test::saveFuzzSeed(QStringLiteral("loader"), QStringLiteral("tiff-") + QString::fromLatin1(c.name),
            QByteArray(1, char(9)) + file);

        const DecodeResult result = decodeBytes(file);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        ASSERT_EQ(result.picture->size(), QSize(kWidth, kHeight));
        const QImage& pixels = pixelsOf(result);
        const bool withAlpha = c.samples == Samples::RgbaAssociated || c.samples == Samples::RgbaUnassociated;
        EXPECT_EQ(pixels.hasAlphaChannel(), withAlpha);
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
            for (int x = 0; x < kWidth; ++x) {
                const QRgb want = expectedPixel(c.samples, x, y);
                const QRgb got = withAlpha ? row[x] : (row[x] | 0xff000000u);
                const bool near = std::abs(qRed(got) - qRed(want)) <= c.tolerance
                    && std::abs(qGreen(got) - qGreen(want)) <= c.tolerance
                    && std::abs(qBlue(got) - qBlue(want)) <= c.tolerance
                    && std::abs(qAlpha(got) - qAlpha(want)) <= c.tolerance;
                if (!near && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": got " << std::hex << got << ", want " << want;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(TiffDecoder, decodesRowBandsToTheSamePixelsAsAWholeDecodeScaled)
{
    const TiffCase cases[] = {
        { "strips", Samples::Rgb8, COMPRESSION_LZW },
        { "tiles", Samples::Rgb8, COMPRESSION_ADOBE_DEFLATE, 16 },
        { "alpha", Samples::RgbaUnassociated, COMPRESSION_LZW, 0, 3 },
        { "bilevel_g4_one_strip", Samples::Bilevel, COMPRESSION_CCITTFAX4, 0, 150 },
        { "jpeg_strips", Samples::Blocks8, COMPRESSION_JPEG, 0, 8 },
        { "rgb16_deflate", Samples::Rgb16, COMPRESSION_ADOBE_DEFLATE },
        { "palette8_one_strip", Samples::Palette8, COMPRESSION_LZW, 0, 150 },
        { "associated_alpha", Samples::RgbaAssociated, COMPRESSION_PACKBITS, 0, 7 },
    };
    const QSize size(300, 150);
    const QSize drawn(100, 50);
    for (const TiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = writeCase(c, size.width(), size.height());
        const DecodeResult whole = decodeBytes(file);
        QSize asked;
        const DecodeResult banded = decodeBytes(file, [&](QSize nominal) {
            asked = nominal;
            return drawn;
        });
        ASSERT_TRUE(whole.ok()) << whole.error.toStdString();
        ASSERT_TRUE(banded.ok()) << banded.error.toStdString();
        EXPECT_EQ(asked, size);
        EXPECT_EQ(banded.picture->size(), size);
        EXPECT_EQ(pixelsOf(banded).size(), drawn); // only the drawn size is held
        EXPECT_EQ(banded.picture->render(drawn), whole.picture->render(drawn));
    }
}

TEST(TiffDecoder, oneTallStripDrawnSmallIsReadRowByRow)
{
    // 12000 rows in one strip: held whole, the strip and its RGBA rows took
    // more than the picture itself.
    const QSize size(600, 12000);
    const QSize drawn(24, 480);
    for (const std::uint16_t compression : { COMPRESSION_ADOBE_DEFLATE, COMPRESSION_PACKBITS }) {
        SCOPED_TRACE(compression);
        test::TiffLayout layout;
        layout.compression = compression;
        layout.photometric = PHOTOMETRIC_MINISBLACK;
        layout.samplesPerPixel = 1;
        layout.rowsPerStrip = std::uint32_t(size.height());
        std::vector<std::uint8_t> samples(std::size_t(size.width()) * std::size_t(size.height()));
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x)
                samples[std::size_t(y) * std::size_t(size.width()) + std::size_t(x)]
                    = std::uint8_t(x / 40 * 16 + y / 1000);
        }
        const QByteArray file = test::tiffFile(size.width(), size.height(), layout, samples);
        ASSERT_FALSE(file.isEmpty());

        DecodeRequest request = test::requestFor(file);
        request.drawSize = [&](QSize) { return drawn; };
        std::uint64_t reserved = 0;
        request.reserveMemory = [&](std::uint64_t bytes) { reserved += bytes; };
        const DecodeResult banded = decodeTiff(request);
        ASSERT_TRUE(banded.ok()) << banded.error.toStdString();
        EXPECT_EQ(pixelsOf(banded).size(), drawn);
        EXPECT_LT(reserved, std::uint64_t(2) << 20) << "the picture alone is 28 MB";
        const DecodeResult whole = decodeBytes(file);
        ASSERT_TRUE(whole.ok()) << whole.error.toStdString();
        EXPECT_EQ(banded.picture->render(drawn), whole.picture->render(drawn));
    }
}

// Sets a tag of the first directory of a little-endian TIFF to one LONG.
QByteArray withLongTag(QByteArray file, std::uint16_t tag, std::uint32_t value)
{
    const auto u16 = [&](qsizetype at) { return std::uint16_t(uchar(file[at]) | uchar(file[at + 1]) << 8); };
    const qsizetype ifd = qsizetype(uchar(file[4]) | uchar(file[5]) << 8 | uchar(file[6]) << 16 | uchar(file[7]) << 24);
    for (int i = 0; i < u16(ifd); ++i) {
        const qsizetype entry = ifd + 2 + i * 12;
        if (u16(entry) != tag)
            continue;
        const char bytes[] = { 4, 0, 1, 0, 0, 0, char(value), char(value >> 8), char(value >> 16), char(value >> 24) };
        file.replace(entry + 2, 10, bytes, 10);
        return file;
    }
    return {};
}

TEST(TiffDecoder, refusesBrokenFilesWithAMessage)
{
    const QByteArray valid = writeCase(kCases[1]);
    QByteArray corruptData = valid;
    for (qsizetype i = 8; i < 8 + 200; ++i)
        corruptData[i] = char((i * 131 + 7) & 0xff);
    test::TiffLayout floatLayout;
    floatLayout.bitsPerSample = 32;
    const QByteArray floats = test::tiffFile(4, 4, floatLayout, std::vector<std::uint8_t>(4 * 4 * 12, 0x40));
    ASSERT_FALSE(floats.isEmpty());

    struct BrokenCase {
        const char* name;
        QByteArray bytes;
        QString message; // the whole message, or a part of it
    };
    // A strip 2 GB past the end "got" a negative count of bytes, which
    // libtiff prints unsigned.
    const BrokenCase cases[] = {
        { "empty", {}, QStringLiteral("TIFF: Cannot read TIFF header") },
        { "header_only", valid.left(8), QStringLiteral("TIFF: ") },
        { "png_bytes", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, 'x'),
            QStringLiteral("TIFF: Not a TIFF or MDI file, bad magic number") },
        { "truncated", valid.left(valid.size() - 40), QStringLiteral("TIFF: ") },
        { "corrupt_data", corruptData, QStringLiteral("TIFF: Using code not yet in table") },
        { "float_samples", floats, QStringLiteral("TIFF: Sorry, can not handle images with 32-bit samples") },
        { "wide_70000", withLongTag(valid, TIFFTAG_IMAGEWIDTH, 70000),
            QStringLiteral("TIFF: The picture is too large (70000 x 23 pixels; at most 65535 on a side).") },
        { "huge_30000", withLongTag(withLongTag(valid, TIFFTAG_IMAGEWIDTH, 30000), TIFFTAG_IMAGELENGTH, 30000),
            QStringLiteral("TIFF: The picture is too large (30000 x 30000 pixels would take more than 1 GiB).") },
        { "zero_width", withLongTag(valid, TIFFTAG_IMAGEWIDTH, 0), QStringLiteral("TIFF: ") },
        { "strips_past_the_end", withLongTag(valid, TIFFTAG_STRIPOFFSETS, 0x7fffff00),
            QStringLiteral("TIFF: Read error on strip 0; got -21474") },
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::saveFuzzSeed(QStringLiteral("tiff"), QStringLiteral("broken-") + QString::fromLatin1(c.name), c.bytes);
        const DecodeResult result = decodeBytes(c.bytes);
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error.startsWith(QStringLiteral("TIFF: "))) << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(c.message)) << result.error.toStdString();
        EXPECT_GT(result.error.size(), 6) << "a reason follows the format";
    }
}

TEST(TiffDecoder, damagedCopiesGiveAPictureOrAMessage)
{
    test::expectCleanWhenScrambled(&decodeTiff, writeCase(kCases[1]), 14);
    test::expectCleanWhenScrambled(&decodeTiff, writeCase(kCases[11]), 15);
    test::expectCleanWhenScrambled(&decodeTiff, writeCase(kCases[5]), 16);
}

} // namespace
} // namespace quorvel
