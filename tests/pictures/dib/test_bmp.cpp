/*
 * Checks decodeBmp, and decodeDib for a bitmap without a file header, against bitmaps assembled in
 * memory. A DibFixture describes one bitmap; the with... helpers each take it by value and return
 * a changed copy, so calls nest, and bmpFile turns the result into bytes. validBmps pairs such
 * fixtures with expected pixels and also supplies the input for the damage test. brokenBmps mostly
 * patches or cuts finished files and pairs them with a fragment of the expected error.
 */
#include "pictures/Decoder.h"
#include "pictures/dib/Dib.h"
#include "tests/pictures/dib/BitmapFixtures.h"
#include "tests/support/TestFiles.h"

#include <climits>

namespace quorvel::test {
namespace {

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kBlack = qRgb(0, 0, 0);
// All four channels are 0. It differs from kBlack, whose alpha is 255, so a pixel that was never
// written can be told from a black one.
const QRgb kClear = 0;

// The size is the one of the decoded picture, so its height is positive even where the fixture's
// is negative. Pixels are counted from the top left, and those not listed are not compared.
struct ValidBmp {
    const char* name;
    DibFixture fixture;
    QSize size;
    std::vector<ExpectedPixel> pixels;
};

// The bits are taken as stored: the caller pads uncompressed rows to four bytes and puts the
// bottom row first, unless a negative height says the top row comes first.
DibFixture fixture(std::int32_t width, std::int32_t height, int bitCount, QByteArray bits)
{
    DibFixture s;
    s.width = width;
    s.height = height;
    s.bitCount = bitCount;
    s.bits = std::move(bits);
    return s;
}

// Also sets the colour count to the palette's length, so the file declares just these entries. A
// test that needs an undeclared count must assign the palette directly.
DibFixture withPalette(DibFixture s, std::vector<QRgb> palette)
{
    s.palette = std::move(palette);
    s.colorsUsed = std::uint32_t(s.palette.size());
    return s;
}

// The sizes used here select the layout: 12 and 64 for the OS/2 headers, 108 for V4 and 124 for
// V5. Fixtures that skip this call have the 40-byte header.
DibFixture withHeader(DibFixture s, std::uint32_t headerSize)
{
    s.headerSize = headerSize;
    return s;
}

// Compression 1 is RLE8, 2 is RLE4, 3 is bit fields and 6 is bit fields with alpha. Masks are
// listed in the order red, green, blue and, if present, alpha.
DibFixture withCompression(DibFixture s, std::uint32_t compression, std::vector<std::uint32_t> masks = {})
{
    s.compression = compression;
    s.masks = std::move(masks);
    return s;
}

// Pixel values are little endian. In the "32bpp alphabitfields" case the bytes FF 00 80 00 form
// 0x008000FF; the masks take red 0 from bits 8 to 15, green 255 from bits 0 to 7, blue 0 from the
// top byte and alpha 0x80 from bits 16 to 23. In "16bpp 555" the bytes 00 7C form 0x7C00, five set
// red bits, which must widen to 255 and not stay at 248.
std::vector<ValidBmp> validBmps()
{
    return {
        // Rows are stored bottom first: the top row is 0 1 0, the bottom row 1 1 0.
        { "1bpp", withPalette(fixture(3, 2, 1, bytesOf({ 0xC0, 0, 0, 0, 0x40, 0, 0, 0 })), { kRed, kBlue }), { 3, 2 },
            { { 0, 0, kRed }, { 1, 0, kBlue }, { 2, 0, kRed }, { 0, 1, kBlue }, { 1, 1, kBlue }, { 2, 1, kRed } } },
        { "4bpp", withPalette(fixture(3, 1, 4, bytesOf({ 0x20, 0x10, 0, 0 })), { kRed, kGreen, kBlue }), { 3, 1 },
            { { 0, 0, kBlue }, { 1, 0, kRed }, { 2, 0, kGreen } } },
        // Index 5 lies past the three-entry table and reads as black.
        { "4bpp index past table", withPalette(fixture(2, 1, 4, bytesOf({ 0x15, 0, 0, 0 })), { kRed, kGreen, kBlue }),
            { 2, 1 }, { { 0, 0, kGreen }, { 1, 0, kBlack } } },
        { "8bpp top-down", withPalette(fixture(2, -2, 8, bytesOf({ 1, 0, 0, 0, 0, 1, 0, 0 })), { kRed, kGreen }), { 2, 2 },
            { { 0, 0, kGreen }, { 1, 0, kRed }, { 0, 1, kRed }, { 1, 1, kGreen } } },
        { "16bpp 555", fixture(2, 1, 16, bytesOf({ 0x00, 0x7C, 0xE0, 0x03 })), { 2, 1 },
            { { 0, 0, kRed }, { 1, 0, kGreen } } },
        { "16bpp 565 bitfields",
            withCompression(
                fixture(3, 1, 16, bytesOf({ 0x00, 0xF8, 0x1F, 0x00, 0xE0, 0x07, 0, 0 })), 3, { 0xF800, 0x07E0, 0x001F }),
            { 3, 1 }, { { 0, 0, kRed }, { 1, 0, kBlue }, { 2, 0, kGreen } } },
        { "24bpp", fixture(2, 1, 24, bytesOf({ 10, 20, 30, 40, 50, 60, 0, 0 })), { 2, 1 },
            { { 0, 0, qRgb(30, 20, 10) }, { 1, 0, qRgb(60, 50, 40) } } },
        // Outside icons the fourth byte is padding, whatever it holds.
        { "32bpp alpha byte ignored", fixture(2, 1, 32, bytesOf({ 10, 20, 30, 0, 40, 50, 60, 0x80 })), { 2, 1 },
            { { 0, 0, qRgb(30, 20, 10) }, { 1, 0, qRgb(60, 50, 40) } } },
        { "32bpp V5 alpha",
            withCompression(withHeader(fixture(2, 1, 32, bytesOf({ 0, 0, 255, 255, 0, 255, 0, 0 })), 124), 3,
                { 0xFF0000, 0xFF00, 0xFF, 0xFF000000 }),
            { 2, 1 }, { { 0, 0, kRed }, { 1, 0, kClear } } },
        // An alpha mask whose every pixel is 0 means an opaque picture.
        { "32bpp alpha all zero",
            withCompression(
                withHeader(fixture(1, 1, 32, bytesOf({ 0, 0, 255, 0 })), 108), 3, { 0xFF0000, 0xFF00, 0xFF, 0xFF000000 }),
            { 1, 1 }, { { 0, 0, kRed } } },
        { "32bpp alphabitfields",
            withCompression(
                fixture(1, 1, 32, bytesOf({ 0xFF, 0x00, 0x80, 0x00 })), 6, { 0xFF00, 0xFF, 0xFF000000, 0xFF0000 }),
            { 1, 1 }, { { 0, 0, qRgba(0, 255, 0, 0x80) } } },
        { "OS/2 core header", withHeader(withPalette(fixture(2, 1, 1, bytesOf({ 0x40, 0, 0, 0 })), { kRed, kGreen }), 12),
            { 2, 1 }, { { 0, 0, kRed }, { 1, 0, kGreen } } },
        { "OS/2 2.x header", withHeader(withPalette(fixture(1, 1, 8, bytesOf({ 1, 0, 0, 0 })), { kRed, kBlue }), 64),
            { 1, 1 }, { { 0, 0, kBlue } } },
        { "V4 header 24bpp", withHeader(fixture(1, 1, 24, bytesOf({ 255, 0, 0, 0 })), 108), { 1, 1 },
            { { 0, 0, kBlue } } },
        // Bottom row: a run of four 1s. Middle row: 2 0 2 as literals, then
        // end of line. Top row: a delta skips two pixels, then a run of two 0s.
        { "RLE8",
            withCompression(
                withPalette(fixture(4, 3, 8, bytesOf({ 4, 1, 0, 0, 0, 3, 2, 0, 2, 0, 0, 0, 0, 2, 2, 0, 2, 0, 0, 1 })),
                    { kRed, kGreen, kBlue }),
                1),
            { 4, 3 },
            { { 0, 2, kGreen }, { 3, 2, kGreen }, { 0, 1, kBlue }, { 1, 1, kRed }, { 2, 1, kBlue }, { 3, 1, kClear },
                { 0, 0, kClear }, { 1, 0, kClear }, { 2, 0, kRed }, { 3, 0, kRed } } },
        // Bottom row: run of three alternating 1 2; top row: four literal nibbles.
        { "RLE4",
            withCompression(
                withPalette(fixture(4, 2, 4, bytesOf({ 3, 0x12, 0, 0, 0, 4, 0x01, 0x20, 0, 1 })), { kRed, kGreen, kBlue }),
                2),
            { 4, 2 },
            { { 0, 1, kGreen }, { 1, 1, kBlue }, { 2, 1, kGreen }, { 3, 1, kClear }, { 0, 0, kRed }, { 1, 0, kGreen },
                { 2, 0, kBlue }, { 3, 0, kRed } } },
        // Data that stops after the last row needs no end mark.
        { "RLE8 without end mark",
            withCompression(withPalette(fixture(1, 1, 8, bytesOf({ 1, 1, 0, 0 })), { kRed, kBlue }), 1), { 1, 1 },
            { { 0, 0, kBlue } } },
    };
}

TEST(BmpDecoder, DecodesEachLayout)
{
    for (const ValidBmp& bmp : validBmps()) {
        SCOPED_TRACE(bmp.name);
        const QByteArray file = bmpFile(bmp.fixture);
        saveFuzzSeed("bmp", seedName(bmp.name), file);
        const DecodeResult result = decodeBmp(requestFor(file));
        // The picture is dereferenced next, so a failed decode has to end the test here.
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_EQ(result.picture->size(), bmp.size);
        const QImage image = pixelsOf(result);
        // A mismatch does not stop the loop, so one run reports all wrong pixels of a layout.
        for (const ExpectedPixel& p : bmp.pixels)
            EXPECT_EQ(image.pixel(p.x, p.y), p.argb) << "pixel " << p.x << "," << p.y;
    }
}

TEST(BmpDecoder, IgnoresTheFileSizeFieldAndHonoursThePixelOffset)
{
    // A gap between the colour table and the bits, and a file size field of 0.
    DibFixture s = withPalette(fixture(1, 1, 8, bytesOf({ 1, 0, 0, 0 })), { kRed, kBlue });
    QByteArray file = bmpFile(s);
    // The file ends with its single pixel row, one index byte padded to four, so the bits start
    // four bytes before the end.
    const int bitsAt = file.size() - 4;
    // A decoder that read on straight after the colour table would meet index 0x55, past the two
    // entries, instead of index 1.
    file.insert(bitsAt, QByteArray(6, char(0x55)));
    // Only the low byte of the 32-bit offset is written. That is enough while the value stays
    // below 256: 14 + 40 + 8 bytes of headers and table, plus the gap of 6, gives 68.
    file[10] = char(bitsAt + 6);
    file[2] = file[3] = file[4] = file[5] = 0;
    expectPixels(decodeBmp(requestFor(file)), { 1, 1 }, { { 0, 0, kBlue } });
}

TEST(BmpDecoder, ReadsAShortColourTableThatEndsAtThePixelOffset)
{
    // No colour count: 256 entries are declared, the offset leaves room for two.
    DibFixture s = fixture(2, 1, 8, bytesOf({ 1, 7, 0, 0 }));
    // Set directly and not through withPalette, which would also store the count 2. Of the two
    // pixels, index 1 finds green and index 7 lies past the table and reads as black.
    s.palette = { kRed, kGreen };
    expectPixels(decodeBmp(requestFor(bmpFile(s))), { 2, 1 }, { { 0, 0, kGreen }, { 1, 0, kBlack } });
}

TEST(DibDecoder, DecodesBitsAtAnExplicitOffset)
{
    // As a metafile record holds them: header, then the bits further on.
    QByteArray dib = dibBytes(fixture(1, 1, 24, {}));
    // Counted from the start of the bitmap header, as there is no file header: the header's length
    // plus two filler bytes.
    const std::int64_t bitsOffset = dib.size() + 2;
    // Two filler bytes, then blue, green and red of the one pixel, then a byte that pads the row
    // to four.
    dib.append(bytesOf({ 9, 9, 0, 0, 255, 0 }));
    DibOptions options;
    options.bitsOffset = bitsOffset;
    // The span only borrows the array's memory, so it must be made after the append, which can
    // move the data.
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(dib.constData()), std::size_t(dib.size()));
    expectPixels(decodeDib(bytes, options), { 1, 1 }, { { 0, 0, kRed } });
}

// Overwrites four bytes, low byte first, and needs all four to lie within the file. Aimed at a
// 16-bit field it also replaces the two bytes behind it: writing the bit count at 28 clears the
// low half of the compression at 30. Where both are changed, the bit count must therefore be
// written first, as in the "RLE8 at 4 bpp" case.
QByteArray withField(QByteArray file, int offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        file[offset + i] = char(value >> (8 * i));
    return file;
}

struct BrokenBmp {
    const char* name;
    QByteArray file;
    const char* message;
};

// Most entries change one thing in a small sound file, so that the intended check is the one that
// answers.
std::vector<BrokenBmp> brokenBmps()
{
    // Two pixels of three bytes are padded to eight per row, so two rows need exactly 16 bytes and
    // losing one is already an error.
    const QByteArray rgb = bmpFile(fixture(2, 2, 24, QByteArray(16, '\0')));
    const QByteArray indexed = bmpFile(withPalette(fixture(2, 1, 8, bytesOf({ 0, 1, 0, 0 })), { kRed, kBlue }));
    // Built without bits, so the file ends where its pixel data should begin and whatever is
    // appended becomes the RLE stream.
    const QByteArray rle8 = bmpFile(withCompression(withPalette(fixture(2, 2, 8, {}), { kRed, kBlue }), 1));
    // The picture is 2 x 2. The stream 3, 1 is a run of three and overshoots the row, 0, 2, 3, 0
    // moves three pixels to the right, and 2, 1, 0, 0, 1 fills one row and stops in the middle of
    // the next pair.
    const auto rle = [&](std::initializer_list<int> data) { return rle8 + bytesOf(data); };
    // Header field offsets within the file.
    constexpr int kBitsOffset = 10, kWidth = 18, kHeight = 22, kBitCount = 28, kCompression = 30, kColorsUsed = 46;
    // Cut files get a new pixel offset that still lies inside what is left. The masks start at 54
    // and need 12 bytes; cutting at 60 leaves six, and the offset 59 is within those 60. A height
    // of INT_MIN asks for a top-down picture whose height has no positive 32-bit counterpart.
    // Offset 54 in the indexed file points right behind the headers, which leaves no byte for
    // colours.
    return {
        { "empty", {}, "too short for a bitmap file header" },
        { "file header cut", rgb.left(9), "too short for a bitmap file header" },
        { "not BM", QByteArray("BA") + rgb.mid(2), "does not start with \"BM\"" },
        { "info header cut", withField(rgb.left(30), kBitsOffset, 20), "header is cut short" },
        { "header size 20", withField(rgb, 14, 20), "header size 20 is not supported" },
        { "100000 x 100000", withField(withField(rgb, kWidth, 100000), kHeight, 100000), "too large" },
        { "width 0", withField(rgb, kWidth, 0), "no pixels" },
        { "height INT_MIN", withField(rgb, kHeight, std::uint32_t(INT_MIN)), "height is invalid" },
        { "colour count 0x7fffffff", withField(indexed, kColorsUsed, 0x7fffffff), "colour table claims 2147483647" },
        { "pixel offset past EOF", withField(rgb, kBitsOffset, std::uint32_t(rgb.size())),
            "pixel data offset lies past the end of the file" },
        { "pixel offset 0xFFFFFFFF", withField(rgb, kBitsOffset, 0xFFFFFFFF),
            "pixel data offset lies past the end of the file" },
        { "pixel offset in header", withField(rgb, kBitsOffset, 20), "points into the bitmap header" },
        { "bpp 7", withField(rgb, kBitCount, 7), "bit depth 7 is not supported" },
        { "bpp 0", withField(rgb, kBitCount, 0), "bit depth 0 is not supported" },
        { "RLE8 at 4 bpp", withField(withField(rgb, kBitCount, 4), kCompression, 1), "bit depth 4" },
        { "JPEG inside", withField(rgb, kCompression, 4), "JPEG or PNG" },
        { "compression 9", withField(rgb, kCompression, 9), "compression 9 is not supported" },
        { "bitfield masks 0", bmpFile(withCompression(fixture(1, 1, 16, bytesOf({ 1, 0, 0, 0 })), 3, { 0, 0, 0 })),
            "colour mask of the bitmap is zero" },
        { "bitfield mask with holes",
            bmpFile(withCompression(fixture(1, 1, 32, bytesOf({ 1, 0, 0, 0 })), 3, { 0xF0F00000, 0xFF00, 0xFF })),
            "not one run of bits" },
        { "16-bit mask too wide",
            bmpFile(withCompression(fixture(1, 1, 16, bytesOf({ 1, 0, 0, 0 })), 3, { 0xFF0000, 0xFF00, 0xFF })),
            "does not fit a 16-bit pixel" },
        { "bitfield masks cut",
            withField(
                bmpFile(withCompression(fixture(1, 1, 16, bytesOf({ 1, 0, 0, 0 })), 3, { 0xF800, 0x07E0, 0x1F })).left(60),
                kBitsOffset, 59),
            "colour masks are cut short" },
        { "pixel data cut", rgb.left(rgb.size() - 1), "pixel data is cut short" },
        { "no room for the colour table", withField(indexed, kBitsOffset, 54), "has no colour table" },
        { "RLE run past row end", rle({ 3, 1, 0, 1 }), "crosses the end of a row" },
        { "RLE literal past row end", rle({ 0, 3, 1, 1, 1, 0 }), "crosses the end of a row" },
        { "RLE delta out of picture", rle({ 0, 2, 3, 0 }), "leaves the picture" },
        { "RLE delta below picture", rle({ 0, 2, 0, 3 }), "leaves the picture" },
        { "RLE truncated", rle({ 2, 1, 0, 0, 1 }), "ends before the last row" },
        { "RLE delta truncated", rle({ 0, 2, 1 }), "ends before the last row" },
        { "OS/2 Huffman", withField(bmpFile(withHeader(fixture(1, 1, 1, bytesOf({ 0, 0, 0, 0 })), 64)), kCompression, 3),
            "Huffman" },
    };
}

TEST(BmpDecoder, RefusesBrokenFilesWithAClearMessage)
{
    for (const BrokenBmp& bmp : brokenBmps()) {
        SCOPED_TRACE(bmp.name);
        saveFuzzSeed("bmp", "broken-" + seedName(bmp.name), bmp.file);
        const DecodeResult result = decodeBmp(requestFor(bmp.file));
        // Stops at the first file that is wrongly accepted, because there would be no error text
        // to compare.
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error.startsWith("BMP: ")) << result.error.toStdString();
        // Compares a fragment, so the wording around it may change without breaking the test.
        EXPECT_TRUE(result.error.contains(QLatin1String(bmp.message))) << result.error.toStdString();
    }
}

TEST(BmpDecoder, SurvivesTruncationAndDamage)
{
    // The same fixtures as in the decoding test, so a layout added to validBmps is covered here as
    // well.
    for (const ValidBmp& bmp : validBmps()) {
        SCOPED_TRACE(bmp.name);
        expectCleanWhenDamaged(&decodeBmp, bmpFile(bmp.fixture));
    }
    // The two leading letters get the random bytes past the signature check and into the header
    // parsing.
    for (const QByteArray& file : randomFiles("BM", 500, 1))
        expectCleanOutcome(&decodeBmp, file);
}

} // namespace
} // namespace quorvel::test
