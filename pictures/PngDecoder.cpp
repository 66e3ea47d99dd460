// PNG through libpng, read from memory into 8-bit BGRA/BGRX rows. libpng
// reports errors by longjmp, so the decoding steps run in one function whose
// frame holds nothing with a destructor; the image and the message live in a
// context owned by the caller.
#include "pictures/BandedPicture.h"
#include "pictures/Decoder.h"

#include <QCoreApplication>
#include <QtEndian>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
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
    // An interlaced picture drawn smaller: its even rows until the last pass,
    // a row of that pass, and for palette and grey pictures kept at their
    // own bit depth the colour of each sample value.
    std::unique_ptr<png_byte, decltype(&std::free)> evenRows { nullptr, &std::free };
    std::vector<png_byte> passRow;
    int sampleBits = 0; // 0: rows are 32-bit pixels already
    QRgb sampleColors[256] = {};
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

// libpng's reason in the user's language: the ones users meet in words of
// our own, a damaged chunk by its name, and the rest quoted as libpng's.
QString reasonOf(const char* message)
{
    static const struct {
        const char* libpng;
        const char* ours;
    } known[] = {
        { "Not a PNG file", QT_TRANSLATE_NOOP("PngDecoder", "Keine PNG-Datei") },
        { "unexpected end of file", QT_TRANSLATE_NOOP("PngDecoder", "Die Datei endet zu früh") },
        { "out of memory", QT_TRANSLATE_NOOP("PngDecoder", "Nicht genug Speicher") },
        { "unsupported pixel layout",
            QT_TRANSLATE_NOOP("PngDecoder", "Diese Anordnung der Pixel wird nicht unterstützt") },
        { "PNG file corrupted by ASCII conversion",
            QT_TRANSLATE_NOOP("PngDecoder", "Die Datei wurde bei einer Umwandlung als Text beschädigt") },
    };
    const QString text = QString::fromUtf8(message);
    for (const auto& entry : known) {
        if (text == QLatin1String(entry.libpng))
            return QCoreApplication::translate("PngDecoder", entry.ours);
    }
    if (text.endsWith(QLatin1String(": CRC error")))
        return QCoreApplication::translate("PngDecoder", "Prüfsummenfehler im Block %1").arg(text.section(':', 0, 0));
    return QCoreApplication::translate("PngDecoder", "Beschädigte Daten (libpng: %1)").arg(text);
}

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

// Palette and grey pictures without a transparent grey: the colour of each
// sample value, as requestArgb32's transformations would have made it; the
// rows then stay at the file's bit depth. Returns the bit depth, or 0 when
// the picture has some other layout.
int sampleColorsFor(png_structp png, png_infop info, QRgb* colors, bool& hasAlpha)
{
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    hasAlpha = false;
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth <= 8 && !hasTransparency) {
        const int top = (1 << bitDepth) - 1;
        for (int v = 0; v <= top; ++v)
            colors[v] = qRgb(v * 255 / top, v * 255 / top, v * 255 / top);
        return bitDepth;
    }
    if (colorType != PNG_COLOR_TYPE_PALETTE)
        return 0;
    png_colorp palette = nullptr;
    int paletteSize = 0;
    png_get_PLTE(png, info, &palette, &paletteSize);
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    if (hasTransparency)
        png_get_tRNS(png, info, &alpha, &alphaCount, nullptr);
    hasAlpha = hasTransparency;
    // Indices past the palette are black, as libpng expands them.
    for (int i = 0; i < 256; ++i) {
        const png_color c = i < paletteSize && palette ? palette[i] : png_color {};
        colors[i] = qRgba(c.red, c.green, c.blue, alpha && i < alphaCount ? alpha[i] : 255);
    }
    return bitDepth;
}

void expandSamples(const PngContext& context, png_const_bytep in, QRgb* out, std::size_t width)
{
    const int bits = context.sampleBits;
    const unsigned mask = (1u << bits) - 1;
    for (std::size_t x = 0; x < width; ++x) {
        const std::size_t bit = x * std::size_t(bits);
        out[x] = context.sampleColors[(unsigned(in[bit / 8]) >> (8 - bits - int(bit % 8))) & mask];
    }
}

// Adam7's first six passes fill the even rows and the seventh brings the odd
// rows in order: the even rows wait (at the file's bit depth for palette and
// grey pictures), and each row goes into the bands as soon as it is whole.
// Part of decodeInto: it may longjmp there.
bool readInterlacedInBands(PngContext& context, png_structp png, png_infop info, QSize size, QSize banded)
{
    bool hasAlpha = false;
    context.sampleBits = sampleColorsFor(png, info, context.sampleColors, hasAlpha);
    if (context.sampleBits == 0)
        hasAlpha = requestArgb32(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t width = std::size_t(size.width());
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    if (context.sampleBits == 0 ? rowBytes != width * 4
                                : rowBytes != (width * std::size_t(context.sampleBits) + 7) / 8) {
        std::strcpy(context.message, "unsupported pixel layout");
        return false;
    }
    const std::size_t evenBytes = rowBytes * std::size_t((size.height() + 1) / 2);
    if (cancelledAfterReserving(*context.request, BandedPicture::memoryFor(size, banded) + evenBytes)) {
        context.failure = cancelledMessage();
        return false;
    }
    // calloc: only the rows the file fills take memory.
    context.evenRows.reset(static_cast<png_bytep>(std::calloc(evenBytes, 1)));
    if (!context.evenRows) {
        std::strcpy(context.message, "out of memory");
        return false;
    }
    context.passRow.resize(rowBytes);
    context.row.resize(width);
    context.banded.emplace(size, banded, hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < size.height(); ++y) {
            png_bytep target
                = y % 2 == 0 ? context.evenRows.get() + std::size_t(y / 2) * rowBytes : context.passRow.data();
            png_read_row(png, target, nullptr);
            if (pass + 1 < passes)
                continue;
            if (context.sampleBits == 0) {
                context.banded->addRow(reinterpret_cast<const QRgb*>(target));
            } else {
                expandSamples(context, target, context.row.data(), width);
                context.banded->addRow(context.row.data());
            }
        }
    }
    return true;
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

    const QSize size { int(width), int(height) };
    if (const QSize banded = bandedSize(*context.request, size);
        banded.isValid() && png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        return readInterlacedInBands(context, png, info, size, banded);

    const bool hasAlpha = requestArgb32(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) {
        std::strcpy(context.message, "unsupported pixel layout");
        return false;
    }

    const QImage::Format format = hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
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
    if (cancelledAfterReserving(*context.request, std::uint64_t(width) * height * 4)) {
        context.failure = cancelledMessage();
        return false;
    }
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
        return DecodeResult::failure(QStringLiteral("PNG: %1").arg(reasonOf("out of memory")));
    }
    const bool decoded = decodeInto(context, png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!decoded) {
        context.image = QImage();
        const QString reason = context.failure.isEmpty() ? reasonOf(context.message) : context.failure;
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
