// GIF decoding: files written by giflib (interlaced, transparent, frames
// smaller than or sticking out of the screen), LZW data of every minimum code
// size up to 11 written by our own encoder, and broken files. Our LZW stage
// gives the same rows as giflib's for every file giflib takes.
#include "pictures/Decoder.h"
#include "pictures/GifLzwDecoder.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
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

// A seed for the GIF fuzzer and, behind the byte that picks GIF, the loader's.
void saveGifSeed(const QString& name, const QByteArray& file)
{
    test::saveFuzzSeed(QStringLiteral("gif"), name, file);
    test::saveFuzzSeed(QStringLiteral("loader"), QStringLiteral("gif-") + name, QByteArray(1, char(8)) + file);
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
        saveGifSeed(QString::fromLatin1(c.name), file);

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
    saveGifSeed(QStringLiteral("short-palette"), file);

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
        saveGifSeed(QStringLiteral("broken-") + QString::fromLatin1(c.name), c.bytes);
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
QByteArray lzwDeferringClear(const std::vector<std::uint16_t>& pixels, int minCodeSize, int clearAfter)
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
    for (const std::uint16_t pixel : pixels) {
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

// A file around one frame's LZW data, with a global table of 1 << colourBits
// colours (1 to 8).
QByteArray gifAround(int width, int height, int colourBits, bool interlaced, const QByteArray& imageData)
{
    QByteArray file("GIF89a");
    const auto u16 = [&](int v) { file.append(char(v & 0xff)).append(char(v >> 8)); };
    u16(width);
    u16(height);
    file.append(char(0xF0 | (colourBits - 1))).append('\0').append('\0');
    for (int i = 0; i < (1 << colourBits); ++i) {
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

struct LzwCase {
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
    int colourBits = 0; // 0: the code size, at most 8
    int indexBits = 0; // the pixels' indices are below 1 << indexBits; 0: the colour count
};

int colourBitsOf(const LzwCase& c)
{
    return c.colourBits ? c.colourBits : std::min(c.minCodeSize, 8);
}

std::vector<std::uint16_t> lzwCasePixels(const LzwCase& c)
{
    std::mt19937 random(21);
    std::vector<std::uint16_t> pixels(std::size_t(c.width * c.height));
    const std::size_t pairsAfter = std::size_t(c.pairsAfter);
    const unsigned indexCount = 1u << (c.indexBits ? c.indexBits : colourBitsOf(c));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (pairsAfter == 0 || i < pairsAfter) {
            pixels[i] = std::uint16_t(random() % (pairsAfter ? 255u : indexCount));
            continue;
        }
        const std::size_t first = (i - pairsAfter) / 3 % (pairsAfter - 1);
        const std::size_t slot = (i - pairsAfter) % 3;
        pixels[i] = slot == 0 ? 255 : pixels[first + slot - 1];
    }
    return pixels;
}

QByteArray lzwCaseFile(const LzwCase& c)
{
    return gifAround(c.width, c.height, colourBitsOf(c), c.interlaced,
        lzwDeferringClear(lzwCasePixels(c), c.minCodeSize, c.clearAfter));
}

void expectDecodesLzwCase(const LzwCase& c)
{
    SCOPED_TRACE(c.name);
    const std::vector<std::uint16_t> pixels = lzwCasePixels(c);
    const QByteArray file = lzwCaseFile(c);
    saveGifSeed(QStringLiteral("lzw-") + QString::fromLatin1(c.name), file);

    // The pixels as the file stores them: rows in pass order when interlaced;
    // indices past the colour table black.
    QImage expected(c.width, c.height, QImage::Format_RGB32);
    const std::vector<int> order = rowOrder(c.height, c.interlaced);
    for (int stored = 0; stored < c.height; ++stored) {
        for (int x = 0; x < c.width; ++x) {
            const int index = pixels[std::size_t(stored * c.width + x)];
            expected.setPixel(
                x, order[std::size_t(stored)], index < (1 << colourBitsOf(c)) ? paletteColor(index) : qRgb(0, 0, 0));
        }
    }

    DecodeRequest request;
    request.bytes = std::span(reinterpret_cast<const std::uint8_t*>(file.constData()), std::size_t(file.size()));
    if (c.drawn.isValid())
        request.drawSize = [&](QSize) { return c.drawn; };
    const DecodeResult result = decodeGif(request);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    ASSERT_EQ(result.picture->size(), QSize(c.width, c.height));
    const QSize drawn = c.drawn.isValid() ? c.drawn : QSize(c.width, c.height);
    EXPECT_TRUE(result.picture->render(drawn) == Picture(std::make_shared<RasterPicture>(expected)).render(drawn));
}

const LzwCase kDeferredClearCases[] = {
    { "never_cleared_8bit", 150, 120, 8, -1 },
    { "never_cleared_2bit", 300, 200, 2, -1 },
    { "cleared_one_code_late", 150, 120, 8, 1 },
    { "cleared_100_codes_late_4bit", 250, 160, 4, 100 },
    { "never_cleared_interlaced", 150, 120, 8, -1, true },
    { "never_cleared_in_bands", 700, 90, 8, -1, false, { 480, 62 } },
    { "never_cleared_every_entry_reused", 256, 200, 8, -1, false, {}, 4500 },
};

TEST(GifDecoder, decodesAFullCodeTableWithoutAClearCode)
{
    for (const LzwCase& c : kDeferredClearCases)
        expectDecodesLzwCase(c);
}

// GIF allows codes of up to 12 bits, so minimum code sizes up to 11, whatever
// the colour table's size; giflib's own LZW stage refuses those over 8.
const LzwCase kWideCodeCases[] = {
    { .name = "code_size_11_16_colours",
        .width = 100,
        .height = 100,
        .minCodeSize = 11,
        .clearAfter = -1,
        .colourBits = 4 },
    { .name = "code_size_9_16_colours",
        .width = 100,
        .height = 100,
        .minCodeSize = 9,
        .clearAfter = -1,
        .colourBits = 4 },
    { .name = "code_size_10_cleared_when_full", .width = 300, .height = 100, .minCodeSize = 10, .clearAfter = 0 },
    { .name = "code_size_11_interlaced_in_bands",
        .width = 90,
        .height = 230,
        .minCodeSize = 11,
        .clearAfter = 5,
        .interlaced = true,
        .drawn = { 45, 115 },
        .colourBits = 4 },
    { .name = "code_size_11_indices_past_the_table",
        .width = 120,
        .height = 80,
        .minCodeSize = 11,
        .clearAfter = -1,
        .colourBits = 3,
        .indexBits = 11 },
    { .name = "code_size_3_256_colours",
        .width = 64,
        .height = 40,
        .minCodeSize = 3,
        .clearAfter = -1,
        .colourBits = 8,
        .indexBits = 3 },
};

TEST(GifDecoder, decodesMinimumCodeSizesUpTo11)
{
    for (const LzwCase& c : kWideCodeCases)
        expectDecodesLzwCase(c);
}

TEST(GifDecoder, refusesDamagedLzwDataOfWideCodes)
{
    const QByteArray valid = lzwCaseFile(kWideCodeCases[0]);
    const qsizetype data = 13 + 3 * 16 + 10; // the minimum code size, after the colour table and image descriptor
    ASSERT_EQ(valid[data], char(11));
    // Behind the first code (the clear code 0x800), code 0xfff: an entry not yet defined.
    QByteArray undefinedCode = valid;
    undefinedCode[data + 3] = char((uchar(valid[data + 3]) & 0x0f) | 0xf0);
    undefinedCode[data + 4] = char(0xff);
    QByteArray earlyEnd = valid.left(data + 2);
    earlyEnd.append(char(0x00)).append(char(0x18)).append(char(0x80)); // clear (0x800), end (0x801)
    earlyEnd.append('\0').append(';');
    earlyEnd[data + 1] = char(3);

    struct BrokenCase {
        const char* name;
        QByteArray bytes;
        const char* messagePart;
    };
    const BrokenCase cases[] = {
        { "truncated", valid.left(valid.size() - 40), "unexpected end of file" },
        { "undefined_code", undefinedCode, "defective" },
        { "end_code_first", earlyEnd, "before image complete" },
        { "terminator_first", valid.left(data + 1) + QByteArray(1, '\0') + QByteArray(1, ';'),
            "before image complete" },
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        saveGifSeed(QStringLiteral("broken-wide-") + QString::fromLatin1(c.name), c.bytes);
        const DecodeResult result = decodeBytes(c.bytes);
        EXPECT_FALSE(result.ok());
        EXPECT_TRUE(result.error.startsWith(QStringLiteral("GIF: "))) << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(QString::fromLatin1(c.messagePart))) << result.error.toStdString();
    }
}

struct FileReader {
    const QByteArray* bytes;
    qsizetype offset = 0;
};

int readFileBytes(GifFileType* gif, GifByteType* data, int length)
{
    auto& input = *static_cast<FileReader*>(gif->UserData);
    const int count = int(std::min<qsizetype>(length, input.bytes->size() - input.offset));
    std::memcpy(data, input.bytes->constData() + input.offset, std::size_t(count));
    input.offset += count;
    return count;
}

struct FrameIndices {
    bool ok = false;
    qsizetype dataStart = 0; // the first byte after the minimum code size
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> indices; // rows as stored
};

// The first frame's indices as giflib's own LZW stage reads them; not ok when
// giflib refuses the file.
FrameIndices giflibIndices(const QByteArray& file)
{
    FrameIndices frame;
    FileReader input { &file };
    int error = 0;
    GifFileType* gif = DGifOpen(&input, &readFileBytes, &error);
    if (!gif)
        return frame;
    bool found = false;
    for (int records = 0; records < 5000 && !found; ++records) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE)
            break;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            found = true;
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            bool blocksOk = DGifGetExtension(gif, &code, &block) == GIF_OK;
            while (blocksOk && block)
                blocksOk = DGifGetExtensionNext(gif, &block) == GIF_OK;
            if (!blocksOk)
                break;
        }
    }
    if (found && DGifGetImageDesc(gif) == GIF_OK && gif->Image.Width > 0 && gif->Image.Height > 0
        && std::int64_t(gif->Image.Width) * gif->Image.Height <= 16 << 20) {
        frame.dataStart = input.offset;
        frame.width = gif->Image.Width;
        frame.height = gif->Image.Height;
        std::vector<GifPixelType> line(std::size_t(frame.width));
        frame.ok = true;
        for (int y = 0; y < frame.height && frame.ok; ++y) {
            frame.ok = DGifGetLine(gif, line.data(), frame.width) == GIF_OK;
            frame.indices.insert(frame.indices.end(), line.begin(), line.end());
        }
    }
    DGifCloseFile(gif, &error);
    return frame;
}

// Compares our LZW stage with giflib's on one file; false when giflib refuses it.
bool sameRowsAsGiflib(const QByteArray& file, const QString& name)
{
    const FrameIndices reference = giflibIndices(file);
    if (!reference.ok)
        return false;
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(file.constData()), std::size_t(file.size()));
    GifLzwDecoder lzw(bytes.subspan(std::size_t(reference.dataStart)), bytes[std::size_t(reference.dataStart) - 1]);
    std::vector<std::uint16_t> row(std::size_t(reference.width));
    for (int y = 0; y < reference.height; ++y) {
        EXPECT_TRUE(lzw.readRow(row)) << name.toStdString() << " row " << y;
        const auto want = reference.indices.begin() + std::ptrdiff_t(y) * reference.width;
        EXPECT_TRUE(std::equal(row.begin(), row.end(), want)) << name.toStdString() << " row " << y;
    }
    return true;
}

TEST(GifDecoder, lzwStageGivesGiflibsRowsForEveryFileGiflibTakes)
{
    std::vector<std::pair<QString, QByteArray>> files;
    const GifFixture fixtures[] = {
        {},
        { 8, 21, { 0, 0, 8, 21 }, true },
        { 6, 5, { 1, 1, 5, 12 }, true, 0 },
        { 10, 8, { 3, 2, 4, 3 } },
        { 300, 200, { 0, 0, 300, 200 } },
        { 97, 301, { 0, 0, 97, 301 }, true },
    };
    for (const GifFixture& f : fixtures)
        files.emplace_back(QStringLiteral("giflib-%1x%2").arg(f.frame.width()).arg(f.frame.height()), writeGif(f));
    for (const LzwCase& c : kDeferredClearCases)
        files.emplace_back(QString::fromLatin1(c.name), lzwCaseFile(c));
    // Our encoder at every code size giflib takes, each table size, cleared
    // or not when full.
    for (int codeSize = 1; codeSize <= 8; ++codeSize) {
        for (const int clearAfter : { -1, 0, 7 }) {
            const LzwCase c { "sizes", 83 + codeSize * 17, 61 + codeSize * 5, codeSize, clearAfter, codeSize % 2 == 0 };
            files.emplace_back(QStringLiteral("code-size-%1-clear-%2").arg(codeSize).arg(clearAfter), lzwCaseFile(c));
        }
    }
    // Any further files, such as a fuzzing corpus: QUORVEL_GIF_COMPARE_DIRS,
    // folders separated by ':' (the loader's seeds start with the byte 8).
    for (const QString& folder : qEnvironmentVariable("QUORVEL_GIF_COMPARE_DIRS").split(u':', Qt::SkipEmptyParts)) {
        const QDir dir(folder);
        for (const QString& entry : dir.entryList(QDir::Files)) {
            QByteArray bytes = test::readBytes(dir.filePath(entry));
            if (bytes.startsWith("\x08GIF"))
                bytes.remove(0, 1);
            files.emplace_back(dir.filePath(entry), bytes);
        }
    }

    int compared = 0;
    for (const auto& [name, file] : files)
        compared += sameRowsAsGiflib(file, name) ? 1 : 0;
    std::printf("LZW rows compared with giflib: %d of %zu files\n", compared, files.size());
    EXPECT_GE(compared, int(std::size(fixtures) + std::size(kDeferredClearCases) + 24));
}

} // namespace
} // namespace quorvel
