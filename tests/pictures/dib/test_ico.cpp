/*
 * Checks how decodeIco chooses one image from an icon or cursor file, applies its mask or alpha,
 * and reports malformed files. Tests build directories with iconFile from IconImage entries, whose
 * payload is either a DIB with a mask or a whole PNG. Each candidate image has its own colour, so
 * a single pixel shows which one was chosen. The embedded PNG tests also check that size, memory
 * and cancel callbacks of the request reach the inner decode.
 */
#include "core/CancelCheck.h"
#include "pictures/Decoder.h"
#include "tests/pictures/dib/BitmapFixtures.h"
#include "tests/support/TestFiles.h"

#include <QBuffer>

namespace quorvel::test {
namespace {

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kClear = 0;

// The directory stores width and height in one byte each, so 256 is written as 0, while the DIB
// inside keeps the real size. The bit count goes into both places; a test that wants them to
// disagree changes field6 afterwards.
IconImage entry(int width, int height, int bitCount, QRgb colour)
{
    return { width & 0xFF, height & 0xFF, 1, bitCount, iconDib(width, height, bitCount, colour) };
}

// The buffer writes straight into the array, which therefore holds the complete PNG once save
// returns.
QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(IcoDecoder, PicksTheLargestImageThenTheDeepest)
{
    struct Case {
        const char* name;
        std::vector<IconImage> images;
        QSize size;
        QRgb colour;
    };
    // The order of the entries is varied so that position alone does not explain the result: the
    // winner is in the middle in the first two cases, first among equals in the third and last in
    // the fourth. Read literally, a size of 0 would make the last image the smallest.
    const std::vector<Case> cases = {
        { "larger beats deeper", { entry(2, 2, 32, kRed), entry(3, 3, 4, kGreen), entry(1, 1, 32, kBlue) }, { 3, 3 },
            kGreen },
        { "same size, deeper wins", { entry(2, 2, 4, kRed), entry(2, 2, 24, kGreen), entry(2, 2, 8, kBlue) }, { 2, 2 },
            kGreen },
        { "first of equals", { entry(2, 2, 8, kRed), entry(2, 2, 8, kGreen) }, { 2, 2 }, kRed },
        // A width and height byte of 0 stands for 256.
        { "256 as 0", { entry(255, 1, 8, kRed), entry(256, 256, 1, kBlue) }, { 256, 256 }, kBlue },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = iconFile(c.images);
        saveFuzzSeed("ico", seedName(c.name), file);
        expectPixels(decodeIco(requestFor(file)), c.size, { { 0, 0, c.colour } });
    }
}

TEST(IcoDecoder, TakesTheBitDepthFromTheImageNotFromTheDirectory)
{
    // Entry bit counts that lie, and a cursor whose fields hold hot spots.
    std::vector<IconImage> images = { entry(2, 2, 1, kRed), entry(2, 2, 8, kGreen) };
    // The directory now claims 24 bits for the 1-bit red image and 0 for the 8-bit green one.
    // Trusting it would give red; the depths in the DIB headers give green.
    images[0].field6 = 24;
    images[1].field6 = 0;
    expectPixels(decodeIco(requestFor(iconFile(images, 1))), { 2, 2 }, { { 0, 0, kGreen } });
    const QByteArray cursor = iconFile(images, 2);
    saveFuzzSeed("ico", "cursor", cursor);
    expectPixels(decodeIco(requestFor(cursor)), { 2, 2 }, { { 0, 0, kGreen } });
}

TEST(IcoDecoder, AppliesTheMaskUnlessTheImageHasAlpha)
{
    // 2x2; mask rows bottom first: bottom-right and top-left transparent.
    const QByteArray mask = bytesOf({ 0x40, 0, 0, 0, 0x80, 0, 0, 0 });
    // The whole image has one colour, so any difference between the two top pixels comes from the
    // mask.
    struct Case {
        const char* name;
        int bitCount;
        QRgb colour;
        QRgb topLeft;
        QRgb topRight;
    };
    const std::vector<Case> cases = {
        { "1bpp", 1, kRed, kClear, kRed },
        { "8bpp", 8, kRed, kClear, kRed },
        { "24bpp", 24, kBlue, kClear, kBlue },
        // Alpha all zero: the mask decides.
        { "32bpp without alpha", 32, qRgba(0, 0, 255, 0), kClear, kBlue },
        // With alpha the mask is ignored.
        { "32bpp with alpha", 32, qRgba(0, 255, 0, 255), kGreen, kGreen },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = iconFile({ { 2, 2, 1, c.bitCount, iconDib(2, 2, c.bitCount, c.colour, mask) } });
        saveFuzzSeed("ico", QStringLiteral("mask-") + seedName(c.name), file);
        const DecodeResult result = decodeIco(requestFor(file));
        expectPixels(result, { 2, 2 }, { { 0, 0, c.topLeft }, { 1, 0, c.topRight } });
        const QRgb bottomRight = pixelsOf(result).pixel(1, 1);
        // The mask treats the bottom right pixel like the top left one, so its expected alpha
        // follows from that colour: 0 where the mask applies, 255 where the image's own alpha
        // wins.
        EXPECT_EQ(qAlpha(bottomRight), c.topLeft == kClear ? 0 : 255);
    }
}

TEST(IcoDecoder, KeepsPartialAlpha)
{
    const QByteArray file = iconFile({ { 1, 1, 1, 32, iconDib(1, 1, 32, qRgba(255, 0, 0, 0x80)) } });
    saveFuzzSeed("ico", "partial-alpha", file);
    const QImage image = pixelsOf(decodeIco(requestFor(file)));
    ASSERT_FALSE(image.isNull());
    // 0x80 is neither clear nor opaque, so alpha reduced to on or off would show. Red must remain
    // 255; multiplied by the alpha it would be about 128.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0x80);
    EXPECT_EQ(qRed(image.pixel(0, 0)), 255);
}

TEST(IcoDecoder, DecodesAnEmbeddedPng)
{
    QImage source(3, 2, QImage::Format_ARGB32);
    source.fill(kBlue);
    // One clear pixel in the last corner shows that the PNG's alpha survives and that its rows are
    // not flipped.
    source.setPixel(2, 1, kClear);
    const QByteArray png = pngBytes(source);
    // The PNG decoder is a precondition here and not the subject, so its failure skips the test
    // instead of failing it.
    if (!decodePng(requestFor(png)).ok())
        GTEST_SKIP() << "the PNG decoder cannot read a plain PNG yet";
    // The PNG is larger than the DIB beside it, so it is the one chosen.
    const QByteArray file = iconFile({ entry(2, 2, 32, kRed), { 3, 2, 1, 32, png } });
    saveFuzzSeed("ico", "png", file);
    expectPixels(decodeIco(requestFor(file)), { 3, 2 }, { { 0, 0, kBlue }, { 2, 1, kClear } });
}

TEST(IcoDecoder, AnEmbeddedPngDecodesUnderTheFilesDrawSizeBudgetAndCancel)
{
    // A large embedded PNG is no different from a PNG file: drawn small, it
    // is decoded in row bands, within the budget, and stops when cancelled.
    QImage large(2048, 2048, QImage::Format_Grayscale8);
    large.fill(128);
    // The directory can state at most 256, written as 0, while the PNG is 2048 wide. The size
    // passed to drawSize must therefore come from the PNG itself.
    const QByteArray file = iconFile({ entry(2, 2, 32, kRed), { 0, 0, 1, 8, pngBytes(large) } });
    for (const bool cancel : { false, true }) {
        SCOPED_TRACE(cancel ? "cancelled" : "drawn small");
        DecodeRequest request = requestFor(file);
        QSize asked;
        std::uint64_t largestReservation = 0;
        // Records the size offered and asks for 48 x 48, which makes decoding at reduced size
        // possible.
        request.drawSize = [&asked](QSize size) {
            asked = size;
            return QSize(48, 48);
        };
        // Keeps the largest single reservation, not the sum of them.
        request.reserveMemory = [&](std::uint64_t bytes) { largestReservation = std::max(largestReservation, bytes); };
        request.cancelled = [cancel] { return cancel; };
        const DecodeResult result = decodeIco(request);
        // Checked in both rounds: a cancelled request must still have got as far as asking for the
        // draw size.
        EXPECT_EQ(asked, QSize(2048, 2048));
        if (cancel) {
            // Only the end is compared, because a prefix may stand before the cancel message.
            EXPECT_TRUE(result.error.endsWith(cancelledMessage())) << result.error.toStdString();
            continue;
        }
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_GT(largestReservation, 0u);
        // Four bytes per pixel at full size would be 16,777,216 bytes. Each reservation must stay
        // below a quarter of that, 4,194,304, which holding the whole picture at 32 bits would
        // exceed.
        EXPECT_LT(largestReservation, 2048u * 2048u * 4u / 4u);
    }
}

TEST(IcoDecoder, RefusesBrokenFilesWithAClearMessage)
{
    const QByteArray valid = iconFile({ entry(2, 2, 24, kRed) });
    // Writes four bytes, low byte first, so a 16-bit field takes its neighbour along. 0x00010003
    // at offset 2 sets type 3 and count 1 together; at offset 4 the write also spills into the
    // first entry, which is why the "count 0" case puts the original bytes back from offset 6 on.
    const auto withField = [](QByteArray file, int offset, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file[offset + i] = char(value >> (8 * i));
        return file;
    };
    // Offsets: directory type 2, count 4; first entry size 14, offset 18; DIB header at 22.
    constexpr int kCount = 4, kEntrySize = 14, kEntryOffset = 18, kDib = 22;
    DibFixture huge;
    huge.width = 60000;
    // The DIB height in an icon covers picture and mask together, so this stands for 60000 x 60000
    // pixels. For the same reason the one-row images below have height 2.
    huge.height = 120000;
    DibFixture rle;
    rle.width = 1;
    rle.height = 2;
    rle.bitCount = 8;
    rle.compression = 1;
    rle.palette = { kRed };
    rle.bits = bytesOf({ 1, 0, 0, 1 });
    DibFixture noBits;
    noBits.height = 2;
    DibFixture noPalette;
    noPalette.height = 2;
    noPalette.bitCount = 8;
    // 200 entries of four bytes need 800 bytes, but the case below appends only 12.
    noPalette.colorsUsed = 200;
    // The cuts are counted from the DIB's start. After the 40-byte header a 2 x 2 image at 24 bits
    // has 16 bytes of pixels and 8 of mask: keeping 40 + 15 loses a pixel byte, keeping 40 + 16 +
    // 4 loses half the mask.
    struct Case {
        const char* name;
        QByteArray file;
        const char* message;
    } cases[] = {
        { "empty", {}, "too short for an icon directory" },
        { "directory cut", valid.left(5), "too short for an icon directory" },
        { "reserved set", withField(valid, 0, 0x00010001), "not an icon or cursor file" },
        { "type 3", withField(valid, 2, 0x00010003), "not an icon or cursor file" },
        { "count 0", withField(valid, 4, 0).left(6) + valid.mid(6), "holds no images" },
        { "count 65535 in 22 bytes", (withField(valid, kCount, 0xFFFF)).left(22), "announces 65535 images" },
        { "entry offset past EOF", withField(valid, kEntryOffset, std::uint32_t(valid.size())), "runs past the end" },
        { "entry size 0xFFFFFFFF", withField(valid, kEntrySize, 0xFFFFFFFF), "runs past the end" },
        { "entry offset 0xFFFFFFFF", withField(valid, kEntryOffset, 0xFFFFFFFF), "runs past the end" },
        { "embedded DIB 60000 x 120000", iconFile({ { 0, 0, 1, 24, dibBytes(huge) } }), "too large" },
        { "DIB header size 7", withField(valid, kDib, 7), "header size 7 is not supported" },
        { "DIB bits cut", iconFile({ { 2, 2, 1, 24, iconDib(2, 2, 24, kRed).left(40 + 15) } }),
            "pixel data is cut short" },
        { "mask cut", iconFile({ { 2, 2, 1, 24, iconDib(2, 2, 24, kRed).left(40 + 16 + 4) } }),
            "transparency mask is cut short" },
        { "compressed DIB", iconFile({ { 1, 1, 1, 8, dibBytes(rle) } }), "Compressed icon bitmaps are not supported" },
        { "colour table past EOF", iconFile({ { 1, 1, 1, 8, dibBytes(noPalette) + QByteArray(12, '\0') } }),
            "colour table runs past the end" },
        { "no pixel data", iconFile({ { 1, 1, 1, 24, dibBytes(noBits) } }), "holds no pixel data" },
        { "broken PNG", iconFile({ { 1, 1, 1, 32, QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(30, 'x') } }),
            "embedded PNG image cannot be read" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saveFuzzSeed("ico", "broken-" + seedName(c.name), c.file);
        const DecodeResult result = decodeIco(requestFor(c.file));
        // Ends the test at the first file that is wrongly accepted, since the next checks read the
        // error.
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error.startsWith("ICO: ")) << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(QLatin1String(c.message))) << result.error.toStdString();
    }
}

TEST(IcoDecoder, SurvivesTruncationAndDamage)
{
    const QByteArray mask = bytesOf({ 0x40, 0, 0, 0, 0x80, 0, 0, 0 });
    // Two entries of different depth are damaged here, then a cursor with a real mask, so both the
    // choice between images and the masking run on broken data.
    expectCleanWhenDamaged(&decodeIco, iconFile({ entry(2, 2, 4, kRed), entry(2, 2, 32, kGreen) }));
    expectCleanWhenDamaged(&decodeIco, iconFile({ { 2, 2, 1, 1, iconDib(2, 2, 1, kRed, mask) } }, 2));
    // The prefix is a complete directory header: reserved 0, type 1 for icons, one image. The
    // random bytes therefore start in the directory entry.
    for (const QByteArray& file : randomFiles(bytesOf({ 0, 0, 1, 0, 1, 0 }), 500, 2))
        expectCleanOutcome(&decodeIco, file);
}

} // namespace
} // namespace quorvel::test
