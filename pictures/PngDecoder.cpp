// PNG through libpng, read from memory into 8-bit BGRA/BGRX rows. libpng
// reports errors by longjmp, so the decoding steps run in one function whose
// frame holds nothing with a destructor; the image and the message live in a
// context owned by the caller.
#include "pictures/BandedPicture.h"
#include "pictures/Decoder.h"

#include <QtEndian>
#include <csetjmp>
#include <cstring>
#include <optional>
#include <png.h>
#include <vector>

namespace quorvel {

namespace {

constexpr png_uint_32 kMaxPngSide = 1000000;
constexpr png_alloc_size_t kMaxPngChunkBytes = 8000000;
constexpr png_uint_32 kMaxPngChunkCount = 1000;

struct PngContext {
    const DecodeRequest* request = nullptr;
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
    char message[256] = {};
    QString failure; // a message of our own (size limits)
    QImage image;
    // A large picture drawn smaller goes row by row through these instead.
    std::optional<BandedPicture> banded;
    std::vector<QRgb> row;
};

PngContext& contextOf(png_structp png)
{
    return *static_cast<PngContext*>(png_get_error_ptr(png));
}

void recordError(png_structp png, png_const_charp message)
{
    PngContext& context = contextOf(png);
    std::strncpy(context.message, message ? message : "unknown error", sizeof context.message - 1);
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) { }

void readFromMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto& context = *static_cast<PngContext*>(png_get_io_ptr(png));
    if (length > context.bytes.size() - context.offset)
        png_error(png, "unexpected end of file");
    std::memcpy(data, context.bytes.data() + context.offset, length);
    context.offset += length;
}

// Asks libpng for 8-bit samples in QImage's 32-bit pixel order: B, G, R, A
// (or X) in memory on little-endian machines.
bool requestArgb32(png_structp png, png_infop info)
{
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (hasTransparency)
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    const bool hasAlpha = hasTransparency || (colorType & PNG_COLOR_MASK_ALPHA) != 0;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);
    if (!hasAlpha)
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
#else
    if (hasAlpha)
        png_set_swap_alpha(png);
    else
        png_set_filler(png, 0xff, PNG_FILLER_BEFORE);
#endif
    return hasAlpha;
}

// Every libpng call that may longjmp happens here. Returns false with either
// context.message or context.failure set.
bool decodeInto(PngContext& context, png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
    png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
    png_set_chunk_cache_max(png, kMaxPngChunkCount);
    png_set_read_fn(png, &context, &readFromMemory);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    context.failure = checkRasterSize(width, height);
    if (!context.failure.isEmpty())
        return false;

    const bool hasAlpha = requestArgb32(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) {
        std::strcpy(context.message, "unsupported pixel layout");
        return false;
    }

    const QImage::Format format = hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const QSize size { int(width), int(height) };
    // Interlaced rows are only complete after the last pass: those are
    // decoded whole.
    if (const QSize banded = bandedSize(*context.request, size); banded.isValid() && passes == 1) {
        reserveMemory(*context.request, BandedPicture::memoryFor(size, banded));
        context.banded.emplace(size, banded, format);
        context.row.resize(width);
        for (png_uint_32 y = 0; y < height; ++y) {
            if (cancelledAtRow(*context.request, y)) {
                context.failure = cancelledMessage();
                return false;
            }
            png_read_row(png, reinterpret_cast<png_bytep>(context.row.data()), nullptr);
            context.banded->addRow(context.row.data());
        }
        return true;
    }
    reserveMemory(*context.request, std::uint64_t(width) * height * 4);
    context.image = QImage(size, format);
    if (context.image.isNull()) {
        std::strcpy(context.message, "out of memory");
        return false;
    }
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            if (cancelledAtRow(*context.request, y)) {
                context.failure = cancelledMessage();
                return false;
            }
            png_read_row(png, context.image.scanLine(int(y)), nullptr);
        }
    }
    return true;
}

} // namespace

DecodeResult decodePng(const DecodeRequest& request)
{
    PngContext context;
    context.request = &request;
    context.bytes = request.bytes;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, &recordError, &ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return DecodeResult::failure(QStringLiteral("PNG: out of memory"));
    }
    const bool decoded = decodeInto(context, png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!decoded) {
        context.image = QImage();
        const QString reason = context.failure.isEmpty() ? QString::fromUtf8(context.message) : context.failure;
        return DecodeResult::failure(QStringLiteral("PNG: %1").arg(reason));
    }
    if (context.banded) {
        DecodeResult result = context.banded->finish();
        if (!result.ok())
            result.error.prepend(QStringLiteral("PNG: "));
        return result;
    }
    return DecodeResult::success(std::make_shared<RasterPicture>(std::move(context.image)));
}

} // namespace quorvel
