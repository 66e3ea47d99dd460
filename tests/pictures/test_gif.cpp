// GIF decoding: files written by giflib (interlaced, transparent, frames
// smaller than or sticking out of the screen) and broken files.
#include "pictures/Decoder.h"
#include "tests/support/TestFiles.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <vector>

namespace quorvel {
namespace {

constexpr int kColorCount = 8;

QRgb paletteColor(int index)
{
    return qRgb((index * 37 + 11) & 255, (index * 91 + 7) & 255, (index * 53 + 200) & 255);
}

struct GifFixture {
    int screenWidth = 8;
    int screenHeight = 6;
    QRect frame { 0, 0, 8, 6 };
    bool interlaced = false;
    int transparentIndex = -1;
    int extraComments = 0; // comment extensions before the image
};

int indexAt(int frameX, int frameY)
{
    return (frameX + 3 * frameY) % kColorCount;
}

int writeToVector(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<QByteArray*>(gif->UserData);
    out->append(reinterpret_cast<const char*>(data), length);
    return length;
}

std::vector<int> rowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    for (const auto& [start, step] : { std::pair { 0, 8 }, { 4, 8 }, { 2, 4 }, { 1, 2 } }) {
        for (int y = start; y < height; y += step)
            rows.push_back(y);
    }
    return rows;
}

QByteArray writeGif(const GifFixture& fixture)
{
    QByteArray out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, &writeToVector, &error);
    if (!gif)
        return {};
    std::vector<GifColorType> colors;
    for (int i = 0; i < kColorCount; ++i) {
        const QRgb c = paletteColor(i);
        colors.push_back({ GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c)) });
    }
    ColorMapObject* palette = GifMakeMapObject(kColorCount, colors.data());
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, fixture.screenWidth, fixture.screenHeight, 8, 0, palette) == GIF_OK;
    GifFreeMapObject(palette);
    for (int i = 0; ok && i < fixture.extraComments; ++i)
        ok = EGifPutComment(gif, "x") == GIF_OK;
    if (ok && fixture.transparentIndex >= 0) {
        GraphicsControlBlock control {};
        control.TransparentColor = fixture.transparentIndex;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK;
    }
    const QRect& f = fixture.frame;
    ok = ok && EGifPutImageDesc(gif, f.x(), f.y(), f.width(), f.height(), fixture.interlaced, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(std::size_t(f.width()));
    for (const int y : rowOrder(f.height(), fixture.interlaced)) {
        for (int x = 0; x < f.width(); ++x)
            line[std::size_t(x)] = GifPixelType(indexAt(x, y));
        ok = ok && EGifPutLine(gif, line.data(), f.width()) == GIF_OK;
    }
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    return ok ? out : QByteArray();
}

DecodeResult decodeBytes(const QByteArray& bytes)
{
    DecodeRequest request;
    request.bytes = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    return decodeGif(request);
}

// Premultiplied ARGB as the decoder must produce it.
QRgb expectedPixel(const GifFixture& fixture, int x, int y)
{
    if (!fixture.frame.contains(x, y))
        return 0;
    const int index = indexAt(x - fixture.frame.x(), y - fixture.frame.y());
    return index == fixture.transparentIndex ? 0 : paletteColor(index);
}

struct GifCase {
    const char* name;
    GifFixture fixture;
};

TEST(GifDecoder, drawsTheFirstFrameOnTheScreen)
{
    const GifCase cases[] = {
        { "plain", {} },
        { "interlaced", { 8, 21, { 0, 0, 8, 21 }, true } },
        { "transparent", { 8, 6, { 0, 0, 8, 6 }, false, 2 } },
        { "small_frame", { 10, 8, { 3, 2, 4, 3 } } },
        { "frame_past_screen", { 6, 5, { 4, 3, 5, 4 } } },
        { "interlaced_frame_past_screen", { 6, 5, { 1, 1, 5, 12 }, true, 0 } },
        { "frame_off_screen", { 6, 5, { 20, 20, 3, 3 } } },
        { "comments_first", { 8, 6, { 0, 0, 8, 6 }, false, -1, 50 } },
    };
    for (const GifCase& c : cases) {
        const QByteArray file = writeGif(c.fixture);
        ASSERT_FALSE(file.isEmpty()) << c.name;
        test::saveFuzzSeed(QStringLiteral("loader"), QStringLiteral("gif-") + QString::fromLatin1(c.name),
            QByteArray(1, char(8)) + file);

        const DecodeResult result = decodeBytes(file);
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error.toStdString();
        const QSize screen(c.fixture.screenWidth, c.fixture.screenHeight);
        ASSERT_EQ(result.picture->size(), screen) << c.name;
        const QImage pixels = result.picture->render(screen);
        const bool opaque = c.fixture.frame.contains(QRect(QPoint(0, 0), screen)) && c.fixture.transparentIndex < 0;
        EXPECT_EQ(pixels.hasAlphaChannel(), !opaque) << c.name;
        for (int y = 0; y < screen.height(); ++y) {
            for (int x = 0; x < screen.width(); ++x) {
                const QRgb got = reinterpret_cast<const QRgb*>(pixels.constScanLine(y))[x];
                ASSERT_EQ(got, expectedPixel(c.fixture, x, y)) << c.name << " at " << x << "," << y;
            }
        }
    }
}

TEST(GifDecoder, paintsIndicesPastTheColourTableBlack)
{
    // Shrink the global table from 8 entries to 2; the image still uses 0..7.
    QByteArray file = writeGif({});
    ASSERT_EQ(uchar(file[10]) & 0x87, 0x82);
    file[10] = char((uchar(file[10]) & ~0x07) | 0x00);
    file.remove(13 + 2 * 3, 6 * 3);
    test::saveFuzzSeed(QStringLiteral("loader"), QStringLiteral("gif-short-palette"), QByteArray(1, char(8)) + file);

    const DecodeResult result = decodeBytes(file);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const QImage pixels = result.picture->render(QSize(8, 6));
    for (int x = 0; x < 8; ++x) {
        const int index = indexAt(x, 0);
        EXPECT_EQ(pixels.pixel(x, 0), index < 2 ? paletteColor(index) : qRgb(0, 0, 0)) << x;
    }
}

// Sets the logical screen size in the header.
QByteArray withScreenSize(QByteArray file, int width, int height)
{
    file[6] = char(width & 0xff);
    file[7] = char(width >> 8);
    file[8] = char(height & 0xff);
    file[9] = char(height >> 8);
    return file;
}

TEST(GifDecoder, refusesBrokenFilesWithAMessage)
{
    const QByteArray valid = writeGif({ 40, 30, { 0, 0, 40, 30 } });
    const QByteArray headerOnly = valid.left(13 + kColorCount * 3) + QByteArray(1, ';');
    QByteArray random(2048, '\0');
    for (qsizetype i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) >> 3);
    QByteArray commentFlood = valid.left(13 + kColorCount * 3);
    for (int i = 0; i < 5000; ++i)
        commentFlood += QByteArray("\x21\xfe\x01x\x00", 5);
    commentFlood += valid.mid(13 + kColorCount * 3);

    struct BrokenCase {
        const char* name;
        QByteArray bytes;
        const char* messagePart;
    };
    const BrokenCase cases[] = {
        { "empty", {}, "GIF: " },
        { "signature_only", valid.left(6), "GIF: " },
        { "truncated_in_lzw", valid.left(valid.size() - 20), "GIF: " },
        { "random", random, "GIF: " },
        { "tiff", QByteArray("II*\0\x08\0\0\0", 8) + QByteArray(64, '\0'), "GIF: " },
        { "huge_screen", withScreenSize(valid, 65535, 65535), "too large" },
        { "zero_screen", withScreenSize(valid, 0, 30), "no pixels" },
        { "no_image", headerOnly, "no image" },
        { "comment_flood", commentFlood, "too many records" },
    };
    for (const BrokenCase& c : cases) {
        test::saveFuzzSeed(QStringLiteral("loader"), QStringLiteral("gif-broken-") + QString::fromLatin1(c.name),
            QByteArray(1, char(8)) + c.bytes);
        const DecodeResult result = decodeBytes(c.bytes);
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_TRUE(result.error.startsWith(QStringLiteral("GIF: "))) << c.name << ": " << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(QString::fromLatin1(c.messagePart)))
            << c.name << ": " << result.error.toStdString();
    }
}

// LZW as a GIF encoder may write it once its code table is full: 12-bit
// codes and no new entries, a clear code only `clearAfter` codes later (never
// when negative). giflib writes a clear code as soon as the table fills.
QByteArray lzwDeferringClear(const std::vector<std::uint8_t>& pixels, int minCodeSize, int clearAfter)
{
    const int clear = 1 << minCodeSize;
    std::map<std::pair<int, int>, int> table; // (prefix code, pixel) -> code
    int next = 0;
    int bits = 0;
    const auto reset = [&] {
        table.clear();
        next = clear + 2;
        bits = minCodeSize + 1;
    };
    std::vector<std::pair<int, int>> codes; // code, width
    reset();
    codes.emplace_back(clear, bits);
    int word = -1; // the code of the pixels matched so far
    int sinceFull = 0;
    for (const std::uint8_t pixel : pixels) {
        if (word < 0) {
            word = pixel;
            continue;
        }
        if (const auto found = table.find({ word, pixel }); found != table.end()) {
            word = found->second;
            continue;
        }
        codes.emplace_back(word, bits);
        if (next < 4096) {
            table[{ word, pixel }] = next++;
            if (next > (1 << bits) && bits < 12)
                ++bits;
        } else if (clearAfter >= 0 && ++sinceFull > clearAfter) {
            codes.emplace_back(clear, bits);
            reset();
            sinceFull = 0;
        }
        word = pixel;
    }
    codes.emplace_back(word, bits);
    codes.emplace_back(clear + 1, bits);

    QByteArray packed;
    std::uint32_t accumulator = 0;
    int count = 0;
    for (const auto& [code, width] : codes) {
        accumulator |= std::uint32_t(code) << count;
        count += width;
        for (; count >= 8; count -= 8, accumulator >>= 8)
            packed.append(char(accumulator & 0xff));
    }
    if (count > 0)
        packed.append(char(accumulator & 0xff));
    QByteArray blocks(1, char(minCodeSize));
    for (qsizetype i = 0; i < packed.size(); i += 255) {
        const QByteArray block = packed.mid(i, 255);
        blocks.append(char(block.size())).append(block);
    }
    return blocks.append('\0');
}

QByteArray gifAround(int width, int height, int minCodeSize, bool interlaced, const QByteArray& imageData)
{
    QByteArray file("GIF89a");
    const auto u16 = [&](int v) { file.append(char(v & 0xff)).append(char(v >> 8)); };
    u16(width);
    u16(height);
    file.append(char(0xF0 | (minCodeSize - 1))).append('\0').append('\0');
    for (int i = 0; i < (1 << minCodeSize); ++i) {
        const QRgb c = paletteColor(i);
        file.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    }
    file.append(',');
    u16(0);
    u16(0);
    u16(width);
    u16(height);
    file.append(char(interlaced ? 0x40 : 0));
    return file.append(imageData).append(';');
}

TEST(GifDecoder, decodesAFullCodeTableWithoutAClearCode)
{
    struct DeferredCase {
        const char* name;
        int width;
        int height;
        int minCodeSize;
        int clearAfter;
        bool interlaced = false;
        QSize drawn = {}; // empty: decoded whole
        // When set: this many pixels of colours 0..254, then each pair of
        // neighbours among them behind a pixel of colour 255, so that every
        // pair the table holds, up to entry 4095, is read again once it is full.
        int pairsAfter = 0;
    };
    const DeferredCase cases[] = {
        { "never_cleared_8bit", 150, 120, 8, -1 },
        { "never_cleared_2bit", 300, 200, 2, -1 },
        { "cleared_one_code_late", 150, 120, 8, 1 },
        { "cleared_100_codes_late_4bit", 250, 160, 4, 100 },
        { "never_cleared_interlaced", 150, 120, 8, -1, true },
        { "never_cleared_in_bands", 700, 90, 8, -1, false, { 480, 62 } },
        { "never_cleared_every_entry_reused", 256, 200, 8, -1, false, {}, 4500 },
    };
    for (const DeferredCase& c : cases) {
        std::mt19937 random(21);
        std::vector<std::uint8_t> pixels(std::size_t(c.width * c.height));
        const std::size_t pairsAfter = std::size_t(c.pairsAfter);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            if (pairsAfter == 0 || i < pairsAfter) {
                pixels[i] = std::uint8_t(random() % (pairsAfter ? 255u : 1u << c.minCodeSize));
                continue;
            }
            const std::size_t first = (i - pairsAfter) / 3 % (pairsAfter - 1);
            const std::size_t slot = (i - pairsAfter) % 3;
            pixels[i] = slot == 0 ? 255 : pixels[first + slot - 1];
        }
        const QByteArray file = gifAround(
            c.width, c.height, c.minCodeSize, c.interlaced, lzwDeferringClear(pixels, c.minCodeSize, c.clearAfter));
        test::saveFuzzSeed(QStringLiteral("loader"),
            QStringLiteral("gif-deferred-clear-") + QString::fromLatin1(c.name), QByteArray(1, char(8)) + file);

        // The pixels as the file stores them: rows in pass order when interlaced.
        QImage expected(c.width, c.height, QImage::Format_RGB32);
        const std::vector<int> order = rowOrder(c.height, c.interlaced);
        for (int stored = 0; stored < c.height; ++stored) {
            for (int x = 0; x < c.width; ++x)
                expected.setPixel(
                    x, order[std::size_t(stored)], paletteColor(pixels[std::size_t(stored * c.width + x)]));
        }

        DecodeRequest request;
        request.bytes = std::span(reinterpret_cast<const std::uint8_t*>(file.constData()), std::size_t(file.size()));
        if (c.drawn.isValid())
            request.drawSize = [&](QSize) { return c.drawn; };
        const DecodeResult result = decodeGif(request);
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error.toStdString();
        ASSERT_EQ(result.picture->size(), QSize(c.width, c.height)) << c.name;
        const QSize drawn = c.drawn.isValid() ? c.drawn : QSize(c.width, c.height);
        EXPECT_TRUE(result.picture->render(drawn) == Picture(std::make_shared<RasterPicture>(expected)).render(drawn))
            << c.name;
    }
}

} // namespace
} // namespace quorvel
