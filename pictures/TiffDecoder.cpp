// TIFF through libtiff, read from memory: the first directory only, in every
// photometric form and compression libtiff's RGBA reader converts, turned
// upright by its orientation tag. libtiff's warnings are dropped and its
// first error becomes the message. Pictures drawn smaller than their size go
// through BandedPicture: in strips, row by row through libtiff's scanline
// reader and the RGBA reader's own conversion of a row (so one strip of many
// thousand rows is never held whole); tiled, planar and subsampled YCbCr
// pictures whose tiles or strips are small, a tile row or strip at a time.
#include "pictures/BandedPicture.h"
#include "pictures/Decoder.h"
#include "pictures/ExifOrientation.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <tiffio.h>
#include <vector>

namespace quorvel {

namespace {

// libtiff's single allocations (strip buffers, tag arrays): a picture within
// the pixel limit needs no more.
constexpr tmsize_t kMaxTiffAlloc = tmsize_t(kMaxPictureBytes);
// Strips or tiles up to this many bytes of RGBA rows are decoded one band at
// a time; a picture stored in larger strips is decoded whole.
constexpr std::uint64_t kMaxBandBytes = 16u << 20;

struct TiffContext {
    std::span<const std::uint8_t> bytes;
    std::uint64_t offset = 0;
    QString error; // libtiff's first error
};

// libtiff prints some differences of unsigned counts unsigned (a strip
// that starts past the end of the file "got 18446744071562071426 bytes"):
// a number that only a negative one wraps to is given as that negative.
QString formatMessage(const char* format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    QString message = QString::fromUtf8(text);
    static const QRegularExpression wrapped(QStringLiteral("\\b\\d{19,20}\\b"));
    for (qsizetype at = 0;;) {
        const QRegularExpressionMatch match = wrapped.match(message, at);
        if (!match.hasMatch())
            break;
        bool ok = false;
        const qulonglong value = match.captured().toULongLong(&ok);
        QString replacement = match.captured();
        if (ok && value > qulonglong(std::numeric_limits<qlonglong>::max()))
            replacement = QString::number(qlonglong(value));
        message.replace(match.capturedStart(), match.capturedLength(), replacement);
        at = match.capturedStart() + replacement.size();
    }
    return message;
}

int keepFirstError(TIFF*, void* user, const char*, const char* format, va_list arguments)
{
    auto& context = *static_cast<TiffContext*>(user);
    if (context.error.isEmpty())
        context.error = formatMessage(format, arguments);
    return 1; // handled: libtiff's global handler is not called
}

int dropWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// The few messages libtiff still sends to its process-wide handlers (those
// without a handle) would go to stderr.
void silenceGlobalHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

TiffContext& contextOf(thandle_t handle)
{
    return *static_cast<TiffContext*>(handle);
}

tmsize_t readFromMemory(thandle_t handle, void* data, tmsize_t size)
{
    TiffContext& context = contextOf(handle);
    if (size < 0 || context.offset >= context.bytes.size())
        return 0;
    const std::uint64_t count = std::min<std::uint64_t>(std::uint64_t(size), context.bytes.size() - context.offset);
    std::memcpy(data, context.bytes.data() + context.offset, count);
    context.offset += count;
    return tmsize_t(count);
}

tmsize_t refuseWrite(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t seekInMemory(thandle_t handle, toff_t offset, int whence)
{
    TiffContext& context = contextOf(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = context.offset;
    else if (whence == SEEK_END)
        base = context.bytes.size();
    if (offset > UINT64_MAX - base)
        return toff_t(-1);
    context.offset = base + offset;
    return context.offset;
}

int closeMemory(thandle_t)
{
    return 0;
}

toff_t sizeOfMemory(thandle_t handle)
{
    return contextOf(handle).bytes.size();
}

// libtiff reads raw strips straight from the bytes; it never writes to them.
int mapMemory(thandle_t handle, void** base, toff_t* size)
{
    TiffContext& context = contextOf(handle);
    *base = const_cast<std::uint8_t*>(context.bytes.data());
    *size = context.bytes.size();
    return 1;
}

void unmapMemory(thandle_t, void*, toff_t) { }

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct OptionsFreer {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
struct RgbaImageEnder {
    void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

DecodeResult failure(const QString& reason)
{
    return DecodeResult::failure(QStringLiteral("TIFF: %1").arg(reason));
}

// libtiff's packed A, B, G, R pixels (premultiplied) to QRgb, in place.
void toQRgb(std::uint32_t* pixels, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = pixels[i];
        pixels[i] = qRgba(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)), int(TIFFGetA(p)));
    }
}

// Rows per strip or tile: the rows one read decodes anyway.
std::uint32_t rowsPerRead(TIFF* tiff, std::uint32_t height)
{
    std::uint32_t rows = height;
    if (TIFFIsTiled(tiff))
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &rows);
    else
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
    return std::clamp<std::uint32_t>(rows, 1, height);
}

// Strips of whole pixels that the RGBA reader converts a row at a time:
// its routines for interleaved samples take any run of rows. Subsampled
// YCbCr comes in blocks of rows, and separate planes in one read a plane.
bool readsByRow(TIFF* tiff, const TIFFRGBAImage& rgba)
{
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    std::uint16_t photometric = 0;
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    // YCbCr as stored, even where libtiff's JPEG codec turns it into RGB.
    return !TIFFIsTiled(tiff) && planar == PLANARCONFIG_CONTIG && rgba.put.contig != nullptr
        && rgba.photometric != PHOTOMETRIC_YCBCR && photometric != PHOTOMETRIC_YCBCR;
}

QString readFailure(const TiffContext& context)
{
    return context.error.isEmpty() ? QStringLiteral("the picture data could not be read") : context.error;
}

DecodeResult decodeOpened(TIFF* tiff, TiffContext& context, const DecodeRequest& request)
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    if (const QString tooLarge = checkRasterSize(width, height); !tooLarge.isEmpty())
        return failure(tooLarge);
    std::uint16_t orientationTag = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientationTag);
    const int orientation = orientationTag >= 1 && orientationTag <= 8 ? orientationTag : kUpright;

    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff, message))
        return failure(QString::fromUtf8(message));
    TIFFRGBAImage rgba {};
    if (!TIFFRGBAImageBegin(&rgba, tiff, 1, message))
        return failure(context.error.isEmpty() ? QString::fromUtf8(message) : context.error);
    const std::unique_ptr<TIFFRGBAImage, RgbaImageEnder> ender(&rgba);
    // Rows as stored, top to bottom; the turn upright is ours, for all eight
    // orientations.
    rgba.req_orientation = ORIENTATION_TOPLEFT;
    rgba.orientation = ORIENTATION_TOPLEFT;

    const QImage::Format format = rgba.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const QSize size { int(width), int(height) };
    const std::uint64_t readBuffer
        = std::uint64_t(std::max<std::int64_t>(TIFFIsTiled(tiff) ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff), 0));
    const DecodeRequest stored = storedRequest(request, orientation);
    const QSize drawn = bandedSize(stored, size);
    const std::uint64_t turned
        = drawn.isValid() && swapsSides(orientation) ? std::uint64_t(drawn.width()) * drawn.height() * 4 : 0;
    if (drawn.isValid() && readsByRow(tiff, rgba)) {
        const std::uint64_t scanline = std::uint64_t(std::max<std::int64_t>(TIFFScanlineSize64(tiff), 0));
        reserveMemory(request, BandedPicture::memoryFor(size, drawn) + scanline + std::uint64_t(width) * 4 + turned);
        BandedPicture banded(size, drawn, format);
        std::vector<std::uint8_t> samples(static_cast<std::size_t>(scanline));
        std::vector<std::uint32_t> row(width);
        for (std::uint32_t y = 0; y < height && !banded.complete(); ++y) {
            if (cancelledAtRow(request, y))
                return DecodeResult::failure(cancelledMessage());
            if (TIFFReadScanline(tiff, samples.data(), y, 0) < 0)
                return failure(readFailure(context));
            rgba.put.contig(&rgba, row.data(), 0, y, width, 1, 0, 0, samples.data());
            toQRgb(row.data(), width);
            banded.addRow(row.data());
        }
        DecodeResult result = banded.finish();
        if (!result.ok())
            return failure(result.error);
        return uprightPicture(std::move(result), orientation, "TIFF");
    }
    const std::uint32_t bandRows = rowsPerRead(tiff, height);
    const std::uint64_t bandBytes = std::uint64_t(width) * bandRows * 4;
    if (drawn.isValid() && bandBytes <= kMaxBandBytes) {
        reserveMemory(request, BandedPicture::memoryFor(size, drawn) + bandBytes + readBuffer + turned);
        BandedPicture banded(size, drawn, format);
        std::vector<std::uint32_t> band(std::size_t(width) * bandRows);
        for (std::uint32_t y = 0; y < height; y += bandRows) {
            if (request.cancelled && request.cancelled())
                return DecodeResult::failure(cancelledMessage());
            const std::uint32_t rows = std::min(bandRows, height - y);
            rgba.row_offset = int(y);
            rgba.col_offset = 0;
            if (!TIFFRGBAImageGet(&rgba, band.data(), width, rows))
                return failure(readFailure(context));
            toQRgb(band.data(), std::size_t(width) * rows);
            for (std::uint32_t row = 0; row < rows; ++row)
                banded.addRow(band.data() + std::size_t(row) * width);
        }
        DecodeResult result = banded.finish();
        if (!result.ok())
            return failure(result.error);
        return uprightPicture(std::move(result), orientation, "TIFF");
    }

    const std::uint64_t pixels = std::uint64_t(width) * height * 4;
    reserveMemory(request, pixels + readBuffer + (swapsSides(orientation) ? pixels : 0));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return failure(QStringLiteral("out of memory"));
    // 32-bit rows have no padding: the image is libtiff's raster.
    auto* raster = reinterpret_cast<std::uint32_t*>(image.bits());
    if (!TIFFRGBAImageGet(&rgba, raster, width, height))
        return failure(readFailure(context));
    toQRgb(raster, std::size_t(width) * height);
    if (format == QImage::Format_RGB32)
        image.reinterpretAsFormat(QImage::Format_RGB32); // every alpha is 255
    return uprightPicture(
        DecodeResult::success(std::make_shared<RasterPicture>(std::move(image))), orientation, "TIFF");
}

} // namespace

DecodeResult decodeTiff(const DecodeRequest& request)
{
    silenceGlobalHandlers();
    TiffContext context;
    context.bytes = request.bytes;
    const std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
    if (!options)
        return failure(QStringLiteral("out of memory"));
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxTiffAlloc);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &keepFirstError, &context);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &dropWarning, nullptr);
    const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("TIFF", "r", &context, &readFromMemory, &refuseWrite,
        &seekInMemory, &closeMemory, &sizeOfMemory, &mapMemory, &unmapMemory, options.get()));
    if (!tiff)
        return failure(context.error.isEmpty() ? QStringLiteral("not a TIFF file") : context.error);
    return decodeOpened(tiff.get(), context, request);
}

} // namespace quorvel
