// PNG decoding: every colour type and bit depth written by libpng itself and
// compared pixel by pixel, and broken files that must fail with a message.
#include "pictures/Decoder.h"
#include "tests/support/TestFiles.h"

#include <QtEndian>
#include <csetjmp>
#include <cstring>
#include <gtest/gtest.h>
#include <png.h>
#include <vector>
#include <zlib.h>

namespace quorvel {
namespace {

constexpr int kWidth = 13; // odd, so every interlace pass has ragged edges
constexpr int kHeight = 9;

struct PngCase {
    const char* name;
    int colorType;
    int bitDepth;
    bool interlaced;
    bool withTrns;
};

int channelsOf(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

// A deterministic, irregular sample at the file's bit depth.
unsigned sampleAt(const PngCase& c, int x, int y, int channel)
{
    const unsigned max = (1u << c.bitDepth) - 1;
    const std::uint32_t hash = std::uint32_t(x * 31 + y * 17 + channel * 71 + 13) * 2654435761u;
    return (hash >> 9) % (max + 1);
}

unsigned to8Bit(unsigned value, int bitDepth)
{
    return (value * 255 + ((1u << bitDepth) - 1) / 2) / ((1u << bitDepth) - 1);
}

QRgb paletteColor(int index)
{
    return qRgb((index * 37) & 255, (index * 91 + 7) & 255, (index * 53 + 200) & 255);
}
int paletteAlpha(int index)
{
    return index == 0 ? 0 : (index == 1 ? 128 : 255);
}

// The colour the decoder must produce, not premultiplied.
QRgb expectedPixel(const PngCase& c, int x, int y)
{
    const auto s = [&](int channel) { return sampleAt(c, x, y, channel); };
    const auto s8 = [&](int channel) { return int(to8Bit(s(channel), c.bitDepth)); };
    switch (c.colorType) {
    case PNG_COLOR_TYPE_PALETTE: {
        const int index = int(s(0));
        const QRgb color = paletteColor(index);
        return qRgba(qRed(color), qGreen(color), qBlue(color), c.withTrns ? paletteAlpha(index) : 255);
    }
    case PNG_COLOR_TYPE_GRAY: {
        const bool transparent = c.withTrns && s(0) == sampleAt(c, 0, 0, 0);
        return qRgba(s8(0), s8(0), s8(0), transparent ? 0 : 255);
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return qRgba(s8(0), s8(0), s8(0), s8(1));
    case PNG_COLOR_TYPE_RGB: {
        const bool transparent = c.withTrns && s(0) == sampleAt(c, 0, 0, 0) && s(1) == sampleAt(c, 0, 0, 1)
            && s(2) == sampleAt(c, 0, 0, 2);
        return qRgba(s8(0), s8(1), s8(2), transparent ? 0 : 255);
    }
    default:
        return qRgba(s8(0), s8(1), s8(2), s8(3));
    }
}

void appendToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

std::vector<std::uint8_t> packedRow(const PngCase& c, int y)
{
    const int channels = channelsOf(c.colorType);
    std::vector<std::uint8_t> row(std::size_t(kWidth * channels * c.bitDepth + 7) / 8, 0);
    std::size_t bit = 0;
    for (int x = 0; x < kWidth; ++x) {
        for (int ch = 0; ch < channels; ++ch) {
            const unsigned value = sampleAt(c, x, y, ch);
            if (c.bitDepth == 16) {
                row[bit / 8] = std::uint8_t(value >> 8);
                row[bit / 8 + 1] = std::uint8_t(value);
            } else if (c.bitDepth == 8) {
                row[bit / 8] = std::uint8_t(value);
            } else {
                row[bit / 8] |= std::uint8_t(value << (8 - c.bitDepth - bit % 8));
            }
            bit += std::size_t(c.bitDepth);
        }
    }
    return row;
}

// Everything libpng's writer needs, prepared by the caller: the function that
// calls setjmp keeps nothing with a destructor.
struct WriteJob {
    const PngCase* c;
    std::vector<std::uint8_t>* out;
    png_bytep* rows;
    png_colorp palette;
    int paletteSize;
    png_bytep paletteTrns;
    png_color_16p trnsColor;
};

bool writeWithLibpng(const WriteJob& job)
{
    const PngCase& c = *job.c;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, job.out, &appendToVector, nullptr);
    png_set_IHDR(png, info, kWidth, kHeight, c.bitDepth, c.colorType,
        c.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (c.colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, job.palette, job.paletteSize);
    if (c.withTrns) {
        if (c.colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_tRNS(png, info, job.paletteTrns, job.paletteSize, nullptr);
        else
            png_set_tRNS(png, info, nullptr, 0, job.trnsColor);
    }
    png_write_info(png, info);
    png_write_image(png, job.rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

QByteArray writePng(const PngCase& c)
{
    std::vector<std::uint8_t> out;
    std::vector<std::vector<std::uint8_t>> rows;
    for (int y = 0; y < kHeight; ++y)
        rows.push_back(packedRow(c, y));
    std::vector<png_bytep> rowPointers;
    for (auto& row : rows)
        rowPointers.push_back(row.data());
    std::vector<png_color> palette(std::size_t(1) << std::min(c.bitDepth, 8));
    std::vector<png_byte> paletteTrns(palette.size());
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const QRgb color = paletteColor(int(i));
        palette[i] = { png_byte(qRed(color)), png_byte(qGreen(color)), png_byte(qBlue(color)) };
        paletteTrns[i] = png_byte(paletteAlpha(int(i)));
    }
    png_color_16 trnsColor {};
    trnsColor.gray = png_uint_16(sampleAt(c, 0, 0, 0));
    trnsColor.red = png_uint_16(sampleAt(c, 0, 0, 0));
    trnsColor.green = png_uint_16(sampleAt(c, 0, 0, 1));
    trnsColor.blue = png_uint_16(sampleAt(c, 0, 0, 2));

    const WriteJob job { &c, &out, rowPointers.data(), palette.data(), int(palette.size()), paletteTrns.data(),
        &trnsColor };
    if (!writeWithLibpng(job))
        return {};
    return QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
}

DecodeResult decodeBytes(const QByteArray& bytes)
{
    DecodeRequest request;
    request.bytes = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    return decodePng(request);
}

class PngVariants : public testing::TestWithParam<PngCase> { };

TEST_P(PngVariants, decodesEveryPixel)
{
    const PngCase& c = GetParam();
    const QByteArray file = writePng(c);
    ASSERT_FALSE(file.isEmpty());
    test::saveFuzzSeed(QStringLiteral("png"), QString::fromLatin1(c.name), file);
    test::saveFuzzSeed(
        QStringLiteral("loader"), QStringLiteral("png-") + QString::fromLatin1(c.name), QByteArray(1, char(4)) + file);

    const DecodeResult result = decodeBytes(file);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    ASSERT_EQ(result.picture->size(), QSize(kWidth, kHeight));
    const QImage pixels = result.picture->render(QSize(kWidth, kHeight));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const QRgb want = qPremultiply(expectedPixel(c, x, y));
            const QRgb got = reinterpret_cast<const QRgb*>(pixels.constScanLine(y))[x];
            ASSERT_EQ(qAlpha(got), qAlpha(want)) << x << "," << y;
            ASSERT_NEAR(qRed(got), qRed(want), 1) << x << "," << y;
            ASSERT_NEAR(qGreen(got), qGreen(want), 1) << x << "," << y;
            ASSERT_NEAR(qBlue(got), qBlue(want), 1) << x << "," << y;
        }
    }
}

const PngCase kPngCases[] = {
    { "grey1", PNG_COLOR_TYPE_GRAY, 1, false, false },
    { "grey2", PNG_COLOR_TYPE_GRAY, 2, false, false },
    { "grey4", PNG_COLOR_TYPE_GRAY, 4, false, false },
    { "grey8", PNG_COLOR_TYPE_GRAY, 8, false, false },
    { "grey16", PNG_COLOR_TYPE_GRAY, 16, false, false },
    { "grey4_trns", PNG_COLOR_TYPE_GRAY, 4, false, true },
    { "grey16_trns", PNG_COLOR_TYPE_GRAY, 16, false, true },
    { "grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false },
    { "grey_alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false },
    { "rgb8", PNG_COLOR_TYPE_RGB, 8, false, false },
    { "rgb16", PNG_COLOR_TYPE_RGB, 16, false, false },
    { "rgb8_trns", PNG_COLOR_TYPE_RGB, 8, false, true },
    { "rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false },
    { "rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false },
    { "palette1", PNG_COLOR_TYPE_PALETTE, 1, false, false },
    { "palette2_trns", PNG_COLOR_TYPE_PALETTE, 2, false, true },
    { "palette4_trns", PNG_COLOR_TYPE_PALETTE, 4, false, true },
    { "palette8_trns", PNG_COLOR_TYPE_PALETTE, 8, false, true },
    { "interlaced_grey2", PNG_COLOR_TYPE_GRAY, 2, true, false },
    { "interlaced_rgb8", PNG_COLOR_TYPE_RGB, 8, true, false },
    { "interlaced_rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false },
    { "interlaced_palette4_trns", PNG_COLOR_TYPE_PALETTE, 4, true, true },
};

INSTANTIATE_TEST_SUITE_P(AllColourTypes, PngVariants, testing::ValuesIn(kPngCases),
    [](const testing::TestParamInfo<PngCase>& info) { return std::string(info.param.name); });

TEST(PngDecoder, keepsOpaqueFilesWithoutAlpha)
{
    const DecodeResult result = decodeBytes(writePng({ "rgb8", PNG_COLOR_TYPE_RGB, 8, false, false }));
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result.picture->render(QSize(kWidth, kHeight)).hasAlphaChannel());
}

// Broken files, built by editing a valid one.

QByteArray chunk(const char* type, const QByteArray& data)
{
    QByteArray out;
    const auto appendU32 = [&out](std::uint32_t v) {
        const std::uint32_t be = qToBigEndian(v);
        out.append(reinterpret_cast<const char*>(&be), 4);
    };
    appendU32(std::uint32_t(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    out += body;
    appendU32(std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    return out;
}

// A valid grey PNG whose IHDR claims another size (the IDAT is left as is).
QByteArray withHeaderSize(std::uint32_t width, std::uint32_t height)
{
    const QByteArray valid = writePng({ "grey8", PNG_COLOR_TYPE_GRAY, 8, false, false });
    QByteArray ihdr(13, '\0');
    qToBigEndian(width, ihdr.data());
    qToBigEndian(height, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth; colour type 0, no interlace
    return valid.left(8) + chunk("IHDR", ihdr) + valid.mid(8 + 25);
}

struct BrokenCase {
    const char* name;
    QByteArray bytes;
    const char* messagePart;
};

TEST(PngDecoder, refusesBrokenFilesWithAMessage)
{
    const QByteArray valid = writePng({ "rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false });
    QByteArray badCrc = valid;
    badCrc[8 + 8 + 13] = char(badCrc[8 + 8 + 13] ^ 0x55); // first byte of IHDR's CRC
    QByteArray random(4096, '\0');
    for (qsizetype i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) >> 3);
    const QByteArray tiff = QByteArray("II*\0\x08\0\0\0", 8) + QByteArray(64, '\0');

    const BrokenCase cases[] = {
        { "empty", {}, "PNG: " },
        { "signature_only", valid.left(8), "PNG: " },
        { "truncated_in_idat", valid.left(valid.indexOf("IDAT") + 10), "PNG: " },
        { "truncated_half", valid.left(valid.size() / 2), "PNG: " },
        { "bad_crc", badCrc, "PNG: " },
        { "random", random, "PNG: " },
        { "tiff", tiff, "PNG: " },
        { "huge_30000", withHeaderSize(30000, 30000), "too large" },
        { "wide_2000000", withHeaderSize(2000000, 1), "PNG: " },
        { "zero_width", withHeaderSize(0, 5), "PNG: " },
        { "more_rows_than_data", withHeaderSize(kWidth, 5000), "PNG: " },
    };
    for (const BrokenCase& c : cases) {
        test::saveFuzzSeed(QStringLiteral("png"), QStringLiteral("broken-") + QString::fromLatin1(c.name), c.bytes);
        const DecodeResult result = decodeBytes(c.bytes);
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_TRUE(result.error.startsWith(QStringLiteral("PNG: "))) << c.name << ": " << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(QString::fromLatin1(c.messagePart)))
            << c.name << ": " << result.error.toStdString();
    }
}

} // namespace
} // namespace quorvel
