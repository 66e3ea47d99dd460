// Pictures drawn smaller than they are decode row by row straight into their
// drawn size: the drawn pixels must be exactly those of the whole picture
// scaled, for every decoder that bands, in every row order and pixel format.
#include "core/CancelCheck.h"
#include "pictures/BandedPicture.h"
#include "pictures/Decoder.h"
#include "tests/pictures/dib/BitmapFixtures.h"
#include "tests/support/EncodedPictures.h"

#include <QBuffer>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <random>

namespace quorvel {
namespace {

using test::LeBytes;

// Noise in blocks, so both smooth areas and edges reach the filter.
QImage noise(QSize size, bool alpha, std::uint32_t seed)
{
    std::mt19937 random(seed);
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const std::uint32_t value = random();
            row[x] = (x / 5 + y / 3) % 4 == 0 ? qRgba(200, 40, 90, alpha ? 128 : 255)
                                              : (alpha ? value : value | 0xFF000000u);
        }
    }
    return image;
}

QByteArray pngFile(QSize size, bool alpha)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    noise(size, alpha, 7).save(&buffer, "PNG", 100);
    return bytes;
}

void appendPng(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

// An Adam7-interlaced PNG of random samples; a palette picture gets a
// palette shorter than its indices reach and, when asked, alpha for the first
// half of it. Bytes of the file's row layout go in whole, so each sample is random.
QByteArray interlacedPng(QSize size, int colorType, int bitDepth, bool transparent)
{
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_color> palette;
    std::vector<png_byte> alpha;
    for (int i = 0; i < (1 << bitDepth) * 3 / 4; ++i) {
        palette.push_back({ png_byte(i * 37), png_byte(i * 11), png_byte(255 - i) });
        alpha.push_back(png_byte(i * 5));
    }
    std::mt19937 random(11);
    std::vector<std::vector<png_byte>> rows(std::size_t(size.height()));
    std::vector<png_bytep> rowPointers;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_benign_errors(png, 1); // indices past the palette are the point
    png_set_write_fn(png, &out, &appendPng, nullptr);
    png_set_IHDR(png, info, png_uint_32(size.width()), png_uint_32(size.height()), bitDepth, colorType,
        PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (transparent)
            png_set_tRNS(png, info, alpha.data(), int(alpha.size() / 2), nullptr);
    }
    png_write_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    for (auto& row : rows) {
        row.resize(rowBytes);
        for (auto& byte : row)
            byte = png_byte(random());
        rowPointers.push_back(row.data());
    }
    png_write_image(png, rowPointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

QByteArray bmp24(QSize size)
{
    test::DibFixture fixture;
    fixture.width = size.width();
    fixture.height = size.height();
    const QImage pixels = noise(size, false, 3);
    const int stride = (size.width() * 3 + 3) / 4 * 4;
    fixture.bits = QByteArray(stride * size.height(), '\0');
    for (int r = 0; r < size.height(); ++r) {
        for (int x = 0; x < size.width(); ++x) {
            const QRgb p = pixels.pixel(x, size.height() - 1 - r);
            char* out = fixture.bits.data() + r * stride + x * 3;
            out[0] = char(qBlue(p));
            out[1] = char(qGreen(p));
            out[2] = char(qRed(p));
        }
    }
    return test::bmpFile(fixture);
}

// 32 bits with an alpha mask, stored top-down.
QByteArray bmp32Alpha(QSize size)
{
    test::DibFixture fixture;
    fixture.headerSize = 56;
    fixture.width = size.width();
    fixture.height = -size.height();
    fixture.bitCount = 32;
    fixture.compression = 3;
    fixture.masks = { 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u };
    const QImage pixels = noise(size, true, 5);
    fixture.bits = QByteArray(reinterpret_cast<const char*>(pixels.constBits()), int(pixels.sizeInBytes()));
    return test::bmpFile(fixture);
}

// Runs, absolute runs, deltas within a row and down past whole rows, rows
// ended early; RLE4 or RLE8, bottom-up or top-down.
// Coded up to `codedRows` (all rows when negative), then the end of the bitmap.
QByteArray bmpRle(QSize size, bool fourBit, bool topDown, int codedRows = -1)
{
    std::mt19937 random(11);
    LeBytes bits;
    const int width = size.width();
    for (int row = 0; row < (codedRows < 0 ? size.height() : codedRows); ++row) {
        int x = 0;
        if (row + 2 < size.height() && random() % 16 == 0) {
            x = int(random() % 40);
            bits.bytes({ 0, 2, x, 2 }); // down two rows, one left empty
            row += 2;
        }
        while (x < width && random() % 64 != 0) {
            const int count = std::min(width - x, 1 + int(random() % 60));
            const int kind = int(random() % 8);
            if (kind == 0 && x + count < width) {
                bits.bytes({ 0, 2, count, 0 });
            } else if (kind == 1 && count >= 3) {
                bits.bytes({ 0, count });
                const int bytes = fourBit ? (count + 1) / 2 : count;
                for (int i = 0; i < bytes; ++i)
                    bits.u8(int(random()));
                if (bytes % 2)
                    bits.u8(0);
            } else {
                bits.bytes({ count, int(random()) });
            }
            x += count;
        }
        bits.bytes({ 0, 0 });
    }
    bits.bytes({ 0, 1 });
    test::DibFixture fixture;
    fixture.width = size.width();
    fixture.height = topDown ? -size.height() : size.height();
    fixture.bitCount = fourBit ? 4 : 8;
    fixture.compression = fourBit ? 2 : 1;
    for (int i = 0; i < (fourBit ? 16 : 256); ++i)
        fixture.palette.push_back(qRgb(i * 37 % 256, i * 11 % 256, 255 - i));
    fixture.bits = bits.data();
    return test::bmpFile(fixture);
}

int appendTo(GifFileType* gif, const GifByteType* data, int length)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

// A screen with one frame at `frame`; index 0 transparent when asked.
QByteArray gifFile(QSize screen, QRect frame, bool transparent, bool interlaced)
{
    QByteArray out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, &appendTo, &error);
    std::vector<GifColorType> colors;
    for (int i = 0; i < 256; ++i)
        colors.push_back({ GifByteType(i), GifByteType(i * 7), GifByteType(255 - i) });
    ColorMapObject* palette = GifMakeMapObject(256, colors.data());
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, screen.width(), screen.height(), 8, 0, palette) == GIF_OK;
    GifFreeMapObject(palette);
    if (transparent) {
        GraphicsControlBlock control {};
        control.TransparentColor = 0;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK;
    }
    ok = ok
        && EGifPutImageDesc(gif, frame.x(), frame.y(), frame.width(), frame.height(), interlaced, nullptr) == GIF_OK;
    std::mt19937 random(13);
    std::vector<GifPixelType> line(std::size_t(frame.width()));
    for (int y = 0; y < frame.height(); ++y) {
        for (auto& index : line)
            index = GifPixelType((y / 4) % 3 == 0 ? 0 : random() % 256);
        ok = ok && EGifPutLine(gif, line.data(), frame.width()) == GIF_OK;
    }
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    return ok ? out : QByteArray();
}

struct BandCase {
    const char* name;
    DecodeFn decode;
    QByteArray file;
    QSize size;
    QSize drawn; // empty: as on a page, 480 wide
    bool banded = true; // false: the decoder keeps these whole
    std::uint64_t held = 0; // bytes kept besides the bands: an interlaced picture's even rows
};

TEST(BandedPicture, drawsExactlyThePixelsOfTheWholePictureScaled)
{
    const BandCase cases[] = {
        { "png_rgb", &decodePng, pngFile({ 1001, 703 }, false), { 1001, 703 }, {} },
        { "png_alpha_tall", &decodePng, pngFile({ 523, 2001 }, true), { 523, 2001 }, {} },
        { "png_flat_box_reduced", &decodePng, pngFile({ 7777, 301 }, false), { 7777, 301 }, {} },
        { "png_odd_target", &decodePng, pngFile({ 1001, 703 }, true), { 1001, 703 }, { 301, 17 } },
        { "bmp_24_bottom_up", &decodeBmp, bmp24({ 999, 601 }), { 999, 601 }, {} },
        { "bmp_32_alpha_top_down", &decodeBmp, bmp32Alpha({ 641, 479 }), { 641, 479 }, {} },
        { "bmp_rle8_bottom_up", &decodeBmp, bmpRle({ 900, 500 }, false, false), { 900, 500 }, {} },
        { "bmp_rle4_top_down", &decodeBmp, bmpRle({ 4099, 13 }, true, true), { 4099, 13 }, {} },
        { "bmp_rle8_odd_target", &decodeBmp, bmpRle({ 777, 333 }, false, false), { 777, 333 }, { 13, 301 } },
        { "bmp_rle8_ends_early", &decodeBmp, bmpRle({ 900, 3001 }, false, false, 700), { 900, 3001 }, {} },
        { "bmp_rle4_top_down_ends_early", &decodeBmp, bmpRle({ 601, 5000 }, true, true, 333), { 601, 5000 },
            { 40, 333 } },
        { "gif_opaque", &decodeGif, gifFile({ 1023, 767 }, { 0, 0, 1023, 767 }, false, false), { 1023, 767 }, {} },
        { "gif_transparent_frame_inside", &decodeGif, gifFile({ 1200, 800 }, { 100, 50, 900, 600 }, true, false),
            { 1200, 800 }, {} },
        { "gif_frame_inside_a_tall_screen", &decodeGif, gifFile({ 300, 9000 }, { 20, 4000, 200, 301 }, true, false),
            { 300, 9000 }, { 10, 300 } },
        { "gif_frame_past_the_screen", &decodeGif, gifFile({ 700, 500 }, { 600, 450, 300, 200 }, false, false),
            { 700, 500 }, {} },
        { "gif_interlaced", &decodeGif, gifFile({ 800, 600 }, { 0, 0, 800, 600 }, false, true), { 800, 600 }, {}, true,
            300 * 800 },
        { "gif_interlaced_frame_inside_odd", &decodeGif, gifFile({ 1200, 803 }, { 101, 51, 899, 601 }, true, true),
            { 1200, 803 }, {}, true, 301 * 899 },
        { "gif_interlaced_frame_past_the_screen", &decodeGif,
            gifFile({ 700, 500 }, { 600, 451, 300, 201 }, false, true), { 700, 500 }, {}, true, 101 * 300 },
        { "png_interlaced_rgba16", &decodePng, interlacedPng({ 1001, 703 }, PNG_COLOR_TYPE_RGB_ALPHA, 16, false),
            { 1001, 703 }, {}, true, 352 * 1001 * 4 },
        { "png_interlaced_rgb8_one_row", &decodePng, interlacedPng({ 2001, 1 }, PNG_COLOR_TYPE_RGB, 8, false),
            { 2001, 1 }, {}, true, 2001 * 4 },
        { "png_interlaced_grey1", &decodePng, interlacedPng({ 999, 601 }, PNG_COLOR_TYPE_GRAY, 1, false), { 999, 601 },
            {}, true, 301 * 125 },
        { "png_interlaced_grey4_narrow_tall", &decodePng, interlacedPng({ 3, 2001 }, PNG_COLOR_TYPE_GRAY, 4, false),
            { 3, 2001 }, { 1, 667 }, true, 1001 * 2 },
        { "png_interlaced_grey8", &decodePng, interlacedPng({ 777, 555 }, PNG_COLOR_TYPE_GRAY, 8, false), { 777, 555 },
            {}, true, 278 * 777 },
        { "png_interlaced_palette2", &decodePng, interlacedPng({ 1003, 507 }, PNG_COLOR_TYPE_PALETTE, 2, false),
            { 1003, 507 }, {}, true, 254 * 251 },
        { "png_interlaced_palette8_alpha", &decodePng, interlacedPng({ 1001, 703 }, PNG_COLOR_TYPE_PALETTE, 8, true),
            { 1001, 703 }, {}, true, 352 * 1001 },
    };
    for (const BandCase& c : cases) {
        ASSERT_FALSE(c.file.isEmpty()) << c.name;
        const QSize drawn = c.drawn.isEmpty()
            ? QSize(480, std::max(1, int(std::lround(480.0 * c.size.height() / c.size.width()))))
            : c.drawn;
        DecodeRequest whole = test::requestFor(c.file);
        const DecodeResult wholeResult = c.decode(whole);
        ASSERT_TRUE(wholeResult.ok()) << c.name << ": " << wholeResult.error.toStdString();

        DecodeRequest request = test::requestFor(c.file);
        request.drawSize = [&](QSize nominal) {
            EXPECT_EQ(nominal, c.size) << c.name;
            return drawn;
        };
        std::uint64_t reserved = 0;
        request.reserveMemory = [&](std::uint64_t bytes) { reserved += bytes; };
        const DecodeResult banded = c.decode(request);
        ASSERT_TRUE(banded.ok()) << c.name << ": " << banded.error.toStdString();
        EXPECT_EQ(banded.picture->size(), c.size) << c.name;
        const auto* raster = dynamic_cast<const RasterPicture*>(banded.picture.get());
        ASSERT_TRUE(raster) << c.name;
        EXPECT_EQ(raster->image().size(), c.banded ? drawn : c.size) << c.name;
        EXPECT_GT(reserved, 0u) << c.name;
        if (c.banded) {
            EXPECT_EQ(reserved, BandedPicture::memoryFor(c.size, drawn) + c.held) << c.name;
        }

        const QImage expected = wholeResult.picture->render(drawn);
        const QImage actual = banded.picture->render(drawn);
        EXPECT_EQ(actual.format(), expected.format()) << c.name;
        EXPECT_TRUE(actual == expected) << c.name;
    }
}

// A cancelled build must not wait for a huge picture: each decoder asks the
// request's check between bands of rows (WebP between slices of its bytes),
// drawn small or whole, and stops. (A whole RLE bitmap is one no larger than
// its page: it is not asked.)
TEST(BandedPicture, aCancelCheckStopsEveryDecoderWithinABandOfRows)
{
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        noise({ 1600, 1200 }, false, 5).save(&buffer, "JPEG", 90);
    }
    const struct {
        const char* name;
        DecodeFn decode;
        QByteArray file;
    } cases[] = {
        { "png", &decodePng, pngFile({ 1001, 703 }, false) },
        { "bmp_24", &decodeBmp, bmp24({ 999, 601 }) },
        { "bmp_rle8", &decodeBmp, bmpRle({ 900, 500 }, false, false) },
        { "gif", &decodeGif, gifFile({ 1023, 767 }, { 0, 0, 1023, 767 }, false, false) },
        { "gif_interlaced", &decodeGif, gifFile({ 800, 600 }, { 0, 0, 800, 600 }, false, true) },
        { "jpeg", &decodeJpeg, jpeg },
        { "webp_lossy", &decodeWebp, test::webpFile(noise({ 1000, 700 }, false, 6), false) },
        { "webp_lossless_alpha", &decodeWebp, test::webpFile(noise({ 600, 400 }, true, 7), true) },
    };
    for (const auto& c : cases) {
        for (const bool drawnSmall : { true, false }) {
            if (!drawnSmall && std::string(c.name) == "bmp_rle8")
                continue;
            SCOPED_TRACE(std::string(c.name) + (drawnSmall ? " drawn small" : " whole"));
            DecodeRequest request = test::requestFor(c.file);
            if (drawnSmall)
                request.drawSize = [](QSize) { return QSize(480, 300); };
            int asked = 0;
            request.cancelled = [&] { return ++asked >= 2; }; // once decoding has begun
            const DecodeResult result = c.decode(request);
            EXPECT_FALSE(result.ok());
            EXPECT_TRUE(result.error.endsWith(cancelledMessage())) << result.error.toStdString();
            EXPECT_EQ(asked, 2);

            request.cancelled = [] { return false; };
            EXPECT_TRUE(c.decode(request).ok());
        }
    }
}

} // namespace
} // namespace quorvel
