// WebP decoding: still pictures written by libwebp's encoder (lossy and
// lossless, with and without alpha), the first frame of an animation built
// with its mux API, and broken files that must fail with a message.
#include "pictures/Decoder.h"
#include "tests/support/DamagedFiles.h"
#include "tests/support/EncodedPictures.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <webp/mux.h>

namespace quorvel {
namespace {

// 8 x 8 blocks of distinct colours; with alpha, every block has one of
// three alpha levels.
QImage blockPicture(QSize size, bool withAlpha, int seed = 0)
{
    QImage image(size, withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int block = x / 8 + 5 * (y / 8) + seed;
            const int alpha = withAlpha ? (block % 3) * 127 + (block % 3 == 2 ? 1 : 0) : 255;
            image.setPixel(x, y, qRgba((block * 67) % 256, (block * 151 + 40) % 256, (block * 29 + 200) % 256, alpha));
        }
    }
    return image;
}

const QImage& pixelsOf(const DecodeResult& result)
{
    return dynamic_cast<const RasterPicture&>(*result.picture).image();
}

DecodeResult decodeBytes(const QByteArray& bytes)
{
    return decodeWebp(test::requestFor(bytes));
}

// Compares premultiplied pixels, at block centres only when `tolerance` is
// set (lossy files smear the block edges).
void expectPixels(const QImage& got, const QImage& want, int tolerance)
{
    ASSERT_EQ(got.size(), want.size());
    const QImage a = got.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = want.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int wrong = 0;
    for (int y = tolerance ? 4 : 0; y < want.height(); y += tolerance ? 8 : 1) {
        for (int x = tolerance ? 4 : 0; x < want.width(); x += tolerance ? 8 : 1) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const bool near = std::abs(qRed(p) - qRed(q)) <= tolerance && std::abs(qGreen(p) - qGreen(q)) <= tolerance
                && std::abs(qBlue(p) - qBlue(q)) <= tolerance && qAlpha(p) == qAlpha(q);
            if (!near && wrong++ < 3)
                ADD_FAILURE() << "pixel " << x << "," << y << ": got " << std::hex << p << ", want " << q;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(WebpDecoder, decodesLossyAndLosslessPicturesWithAndWithoutAlpha)
{
    struct StillCase {
        const char* name;
        bool lossless;
        bool withAlpha;
        int tolerance;
    };
    const StillCase cases[] = {
        { "lossy", false, false, 24 },
        { "lossy_alpha", false, true, 24 },
        { "lossless", true, false, 0 },
        { "lossless_alpha", true, true, 0 },
    };
    const QSize size(45, 29);
    for (const StillCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = blockPicture(size, c.withAlpha);
        const QByteArray file = test::webpFile(picture, c.lossless);
        ASSERT_FALSE(file.isEmpty());
        test::saveFuzzSeed(QStringLiteral("webp"), QString::fromLatin1(c.name), file);
        test::saveFuzzSeed(QStringLiteral("loader"), QStringLiteral("webp-") + QString::fromLatin1(c.name),
            QByteArray(1, char(11)) + file);

        const DecodeResult result = decodeBytes(file);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_EQ(result.picture->size(), size);
        EXPECT_EQ(pixelsOf(result).hasAlphaChannel(), c.withAlpha);
        expectPixels(pixelsOf(result), picture, c.tolerance);
    }
}

TEST(WebpDecoder, aLargeLossyPictureDrawnSmallIsReducedWhileDecodingAndKeepsItsNominalSize)
{
    // Four quadrants (one half transparent with alpha), past the size up to
    // which lossy pictures are decoded whole.
    const QSize size(4200, 4096);
    const QColor colours[] = { QColor(200, 30, 30), QColor(30, 200, 30), QColor(30, 30, 200), QColor(0, 0, 0, 0) };
    for (const bool withAlpha : { false, true }) {
        SCOPED_TRACE(withAlpha ? "alpha" : "opaque");
        QImage picture(size, QImage::Format_ARGB32);
        for (int quadrant = 0; quadrant < 4; ++quadrant) {
            const QColor colour = quadrant == 3 && !withAlpha ? QColor(200, 200, 30) : colours[quadrant];
            const QRect area(quadrant % 2 * 2100, quadrant / 2 * 2048, 2100, 2048);
            for (int y = area.top(); y <= area.bottom(); ++y)
                std::fill_n(reinterpret_cast<QRgb*>(picture.scanLine(y)) + area.left(), area.width(), colour.rgba());
        }
        const QByteArray file = test::webpFile(picture, false, 80);
        ASSERT_FALSE(file.isEmpty());

        DecodeRequest request = test::requestFor(file);
        request.drawSize = [](QSize nominal) { return nominal.scaled(480, 480, Qt::KeepAspectRatio); };
        std::uint64_t reserved = 0;
        request.reserveMemory = [&](std::uint64_t bytes) { reserved += bytes; };
        const DecodeResult result = decodeWebp(request);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_EQ(result.picture->size(), size);
        // 4200 / 480 and 4096 / 468 both give a reduction by 8.
        const QImage& pixels = pixelsOf(result);
        EXPECT_EQ(pixels.size(), QSize(525, 512));
        EXPECT_EQ(pixels.hasAlphaChannel(), withAlpha);
        EXPECT_LT(reserved, 2 * std::uint64_t(size.width()) * size.height())
            << "a whole decode would take four bytes a pixel";
        const QImage premultiplied = pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage expected = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int quadrant = 0; quadrant < 4; ++quadrant) {
            const QPoint centre(quadrant % 2 * 262 + 131, quadrant / 2 * 256 + 128);
            const QRgb got = premultiplied.pixel(centre);
            const QRgb want = expected.pixel(centre * 8);
            EXPECT_NEAR(qRed(got), qRed(want), 8) << quadrant;
            EXPECT_NEAR(qGreen(got), qGreen(want), 8) << quadrant;
            EXPECT_NEAR(qBlue(got), qBlue(want), 8) << quadrant;
            EXPECT_EQ(qAlpha(got), qAlpha(want)) << quadrant;
        }
        EXPECT_EQ(result.picture->render(QSize(480, 468)).size(), QSize(480, 468));
    }
}

struct MuxDeleter {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

struct Frame {
    QByteArray still; // a still WebP file
    QPoint at; // even coordinates
};

QByteArray animation(QSize canvas, const std::vector<Frame>& frames)
{
    const std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxNew());
    WebPMuxAnimParams params {};
    params.bgcolor = 0xffffffff; // opaque white, which decoders ignore
    params.loop_count = 0;
    if (WebPMuxSetAnimationParams(mux.get(), &params) != WEBP_MUX_OK
        || WebPMuxSetCanvasSize(mux.get(), canvas.width(), canvas.height()) != WEBP_MUX_OK)
        return {};
    for (const Frame& frame : frames) {
        WebPMuxFrameInfo info {};
        info.bitstream.bytes = reinterpret_cast<const std::uint8_t*>(frame.still.constData());
        info.bitstream.size = std::size_t(frame.still.size());
        info.x_offset = frame.at.x();
        info.y_offset = frame.at.y();
        info.duration = 100;
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method = WEBP_MUX_DISPOSE_NONE;
        info.blend_method = WEBP_MUX_BLEND;
        if (WebPMuxPushFrame(mux.get(), &info, 1) != WEBP_MUX_OK)
            return {};
    }
    WebPData assembled {};
    if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK)
        return {};
    QByteArray bytes(reinterpret_cast<const char*>(assembled.bytes), qsizetype(assembled.size));
    WebPDataClear(&assembled);
    return bytes;
}

TEST(WebpDecoder, takesTheFirstFrameOfAnAnimationAtItsPlaceOnATransparentCanvas)
{
    const QSize canvas(30, 22);
    const QImage first = blockPicture({ 12, 10 }, true);
    const QImage second = blockPicture(canvas, false, 3);
    const QByteArray file
        = animation(canvas, { { test::webpFile(first, true), { 4, 6 } }, { test::webpFile(second, true), { 0, 0 } } });
    ASSERT_FALSE(file.isEmpty());
    test::saveFuzzSeed(QStringLiteral("webp"), QStringLiteral("animated"), file);
    test::saveFuzzSeed(QStringLiteral("loader"), QStringLiteral("webp-animated"), QByteArray(1, char(11)) + file);

    const DecodeResult result = decodeBytes(file);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.picture->size(), canvas);
    QImage want(canvas, QImage::Format_ARGB32);
    want.fill(Qt::transparent);
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x)
            want.setPixel(x + 4, y + 6, first.pixel(x, y));
    }
    expectPixels(pixelsOf(result), want, 0);
}

TEST(WebpDecoder, aCanvasDrawnSmallerIsComposedAtItsDrawnSizeFromTheFrameAlone)
{
    const QImage first = blockPicture({ 40, 30 }, true);
    const QByteArray frame = test::webpFile(first, true);
    ASSERT_FALSE(frame.isEmpty());

    // The same pixels as the whole canvas scaled.
    const QSize canvas(300, 200);
    const QSize drawn(100, 67);
    const QByteArray file = animation(canvas, { { frame, { 120, 50 } } });
    ASSERT_FALSE(file.isEmpty());
    DecodeRequest request = test::requestFor(file);
    request.drawSize = [&](QSize) { return drawn; };
    const DecodeResult banded = decodeWebp(request);
    ASSERT_TRUE(banded.ok()) << banded.error.toStdString();
    EXPECT_EQ(banded.picture->size(), canvas);
    EXPECT_EQ(pixelsOf(banded).size(), drawn);
    const DecodeResult whole = decodeBytes(file);
    ASSERT_TRUE(whole.ok()) << whole.error.toStdString();
    EXPECT_EQ(pixelsOf(whole).size(), canvas);
    EXPECT_EQ(banded.picture->render(drawn), whole.picture->render(drawn));

    // A few hundred bytes declaring the largest canvas cost about their
    // frame and the drawn size, not the 1 GiB of the canvas.
    const QSize huge(16383, 16383);
    const QByteArray small = animation(huge, { { frame, { 8000, 4000 } } });
    ASSERT_FALSE(small.isEmpty());
    ASSERT_LT(small.size(), 2000);
    test::saveFuzzSeed(QStringLiteral("webp"), QStringLiteral("huge-canvas"), small);
    DecodeRequest hugeRequest = test::requestFor(small);
    hugeRequest.drawSize = [](QSize nominal) { return nominal.scaled(480, 480, Qt::KeepAspectRatio); };
    std::uint64_t reserved = 0;
    hugeRequest.reserveMemory = [&](std::uint64_t bytes) { reserved += bytes; };
    const DecodeResult result = decodeWebp(hugeRequest);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.picture->size(), huge);
    EXPECT_EQ(pixelsOf(result).size(), QSize(480, 480));
    EXPECT_LT(reserved, std::uint64_t(16) << 20);
    // The frame shows, about a quarter in from the left and the top.
    const QImage pixels = pixelsOf(result);
    EXPECT_GT(qAlpha(pixels.pixel(8020 * 480 / 16383, 4015 * 480 / 16383)), 0);
    EXPECT_EQ(qAlpha(pixels.pixel(10, 10)), 0);
}

// Writes a 24-bit little-endian value into the file.
QByteArray withUint24(QByteArray file, qsizetype at, std::uint32_t value)
{
    for (int i = 0; i < 3; ++i)
        file[at + i] = char(value >> (8 * i));
    return file;
}

TEST(WebpDecoder, refusesBrokenFilesWithAMessage)
{
    const QByteArray lossy = test::webpFile(blockPicture({ 45, 29 }, false), false);
    const QByteArray lossless = test::webpFile(blockPicture({ 45, 29 }, true), true);
    const QByteArray animated = animation({ 50, 30 }, { { lossless, { 0, 0 } } });
    ASSERT_EQ(animated.mid(12, 4), QByteArray("VP8X"));
    QByteArray corrupt = lossless;
    for (qsizetype i = 30; i < lossless.size(); ++i)
        corrupt[i] = char((i * 131 + 7) & 0xff);
    // The frame's width in its ANMF header (24 bits, 6 bytes into the
    // chunk's data): libwebp takes the width of the frame's bitstream.
    const qsizetype anmf = animated.indexOf("ANMF");
    ASSERT_GT(anmf, 0);

    struct BrokenCase {
        const char* name;
        QByteArray bytes;
        QString message; // empty: the file decodes
    };
    const BrokenCase cases[] = {
        { "empty", {}, QStringLiteral("WebP: unexpected end of file") },
        { "riff_only", lossy.left(12), QStringLiteral("WebP: unexpected end of file") },
        { "png_bytes", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, 'x'),
            QStringLiteral("WebP: not a WebP file") },
        { "truncated_lossy", lossy.left(lossy.size() / 2), QStringLiteral("WebP: unexpected end of file") },
        { "truncated_lossless", lossless.left(lossless.size() - 10), QStringLiteral("WebP: ") },
        { "corrupt_lossless", corrupt, QStringLiteral("WebP: ") },
        { "canvas_70000_wide", withUint24(animated, 24, 70000 - 1),
            QStringLiteral("WebP: The picture is too large (70000 x 30 pixels; at most 65535 on a side).") },
        { "canvas_30000_square", withUint24(withUint24(animated, 24, 30000 - 1), 27, 30000 - 1),
            QStringLiteral("WebP: The picture is too large (30000 x 30000 pixels would take more than 1 GiB).") },
        { "frame_wider_than_the_canvas", withUint24(animated, 24, 40 - 1),
            QStringLiteral("WebP: the first frame lies outside the canvas") },
        { "frame_header_lies_about_its_width", withUint24(animated, anmf + 8 + 6, 60 - 1), {} },
        { "truncated_animation", animated.left(animated.size() - 20), QStringLiteral("WebP: ") },
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::saveFuzzSeed(QStringLiteral("webp"), QStringLiteral("broken-") + QString::fromLatin1(c.name), c.bytes);
        const DecodeResult result = decodeBytes(c.bytes);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(result.ok()) << result.error.toStdString();
            continue;
        }
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error.startsWith(c.message)) << result.error.toStdString();
        EXPECT_GT(result.error.size(), 6) << "a reason follows the format";
    }
}

TEST(WebpDecoder, damagedCopiesGiveAPictureOrAMessage)
{
    test::expectCleanWhenScrambled(&decodeWebp, test::webpFile(blockPicture({ 24, 16 }, false), false), 21);
    test::expectCleanWhenScrambled(&decodeWebp, test::webpFile(blockPicture({ 24, 16 }, true), true), 22);
    const QByteArray still = test::webpFile(blockPicture({ 16, 16 }, true), true);
    test::expectCleanWhenScrambled(
        &decodeWebp, animation({ 20, 20 }, { { still, { 2, 4 } }, { still, { 0, 0 } } }), 23);
}

} // namespace
} // namespace quorvel
