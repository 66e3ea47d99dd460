// WebP through libwebp, decoded straight into the picture's pixels: still
// pictures (lossy or lossless, with or without alpha) and the first frame of
// an animated one, drawn at its place on a transparent canvas as
// WebPAnimDecoder composes it (the first frame replaces the empty canvas
// whatever its blending). A canvas drawn smaller is composed at its drawn
// size, so a few bytes declaring a huge canvas cost no more than their frame.
// A large lossy still drawn much smaller is reduced by libwebp while it
// decodes, as JPEG is by its DCT scaling.
#include "pictures/BandedPicture.h"
#include "pictures/Decoder.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>
#include <webp/decode.h>
#include <webp/demux.h>

namespace quorvel {

namespace {

DecodeResult failure(const QString& reason)
{
    return DecodeResult::failure(QStringLiteral("WebP: %1").arg(reason));
}

QString describeStatus(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
        return QStringLiteral("out of memory");
    case VP8_STATUS_INVALID_PARAM:
        return QStringLiteral("invalid parameter");
    case VP8_STATUS_BITSTREAM_ERROR:
        return QStringLiteral("damaged data");
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return QStringLiteral("unsupported feature");
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return QStringLiteral("unexpected end of file");
    case VP8_STATUS_USER_ABORT:
        return cancelledMessage();
    default:
        return QStringLiteral("decoding failed");
    }
}

// A .webp file is a RIFF container of form "WEBP"; libwebp would also take
// a bare VP8 stream, which no WebP file is.
bool hasWebpHeader(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0
        && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

// Lossy stills up to this many pixels are decoded whole, so that the pages
// of ordinary photos come from their full pixels through the resampler.
constexpr std::int64_t kWholeLossyPixels = std::int64_t(16) << 20;

// The bytes of a picture are fed to the decoder in about kSlices slices of
// at least kSliceBytes, with a cancel check between two.
constexpr std::size_t kSlices = 256;
constexpr std::size_t kSliceBytes = 4096;

// The size to decode a still at: for a lossy one past kWholeLossyPixels,
// the largest whole-number reduction that still covers its draw size.
// libwebp's scaler averages areas a few rows at a time, so the whole raster
// is never held (a lossless picture it holds whole in any case).
QSize decodedSize(const DecodeRequest& request, const WebPBitstreamFeatures& features, QSize size)
{
    constexpr int kLossy = 1;
    if (features.format != kLossy || !request.drawSize
        || std::int64_t(size.width()) * size.height() <= kWholeLossyPixels)
        return size;
    const QSize draw = request.drawSize(size).expandedTo(QSize(1, 1));
    const int factor = std::min(size.width() / draw.width(), size.height() / draw.height());
    if (factor < 2)
        return size;
    return { (size.width() + factor - 1) / factor, (size.height() + factor - 1) / factor };
}

struct IncrementalDeleter {
    void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

// Decodes one bitstream (a whole still file or one frame's chunks) of
// `source` pixels into the pixels of `image` from `at` on, scaled by libwebp
// to `size` when that is smaller. The bytes go to libwebp's incremental
// decoder a slice at a time, so the request's cancel check is asked while a
// large picture decodes (libwebp's public interface has no row callback);
// VP8_STATUS_USER_ABORT when it said stop.
VP8StatusCode decodeInto(const DecodeRequest& request, std::span<const std::uint8_t> bytes, QImage& image, QPoint at,
    QSize source, QSize size)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return VP8_STATUS_INVALID_PARAM;
    if (size != source) {
        config.options.use_scaling = 1;
        config.options.scaled_width = size.width();
        config.options.scaled_height = size.height();
    }
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    config.output.colorspace = MODE_BGRA; // QImage's ARGB32 in memory
#else
    config.output.colorspace = MODE_ARGB;
#endif
    const qsizetype stride = image.bytesPerLine();
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits() + at.y() * stride + at.x() * 4;
    config.output.u.RGBA.stride = int(stride);
    config.output.u.RGBA.size = std::size_t(stride) * std::size_t(size.height() - 1) + std::size_t(size.width()) * 4;

    VP8StatusCode status = VP8_STATUS_OUT_OF_MEMORY;
    if (const std::unique_ptr<WebPIDecoder, IncrementalDeleter> decoder(WebPIDecode(nullptr, 0, &config)); decoder) {
        const std::size_t slice = std::max<std::size_t>(kSliceBytes, bytes.size() / kSlices);
        std::size_t fed = 0;
        do {
            if (fed == bytes.size()) {
                status = VP8_STATUS_NOT_ENOUGH_DATA;
                break;
            }
            if (fed > 0 && request.cancelled && request.cancelled()) {
                status = VP8_STATUS_USER_ABORT;
                break;
            }
            fed = std::min(bytes.size(), fed + slice);
            status = WebPIUpdate(decoder.get(), bytes.data(), fed);
        } while (status == VP8_STATUS_SUSPENDED);
    }
    WebPFreeDecBuffer(&config.output);
    return status;
}

struct DemuxDeleter {
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

std::uint32_t uint24At(const std::uint8_t* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16;
}

// The place of the first frame as its ANMF chunk gives it (the size of its
// bitstream, as libwebp takes it, when that can be read): libwebp's demuxer
// refuses a frame outside the canvas without saying so.
std::optional<QRect> firstFrameRect(std::span<const std::uint8_t> bytes)
{
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::size_t size = qFromLittleEndian<quint32>(bytes.data() + at + 4);
        const std::size_t payload = at + 8;
        if (size > bytes.size() - payload)
            return std::nullopt;
        if (std::memcmp(bytes.data() + at, "ANMF", 4) == 0) {
            if (size < 16)
                return std::nullopt;
            const std::uint8_t* header = bytes.data() + payload;
            QRect frame(int(uint24At(header)) * 2, int(uint24At(header + 3)) * 2, int(uint24At(header + 6)) + 1,
                int(uint24At(header + 9)) + 1);
            WebPBitstreamFeatures features {};
            if (WebPGetFeatures(header + 16, size - 16, &features) == VP8_STATUS_OK)
                frame.setSize(QSize(features.width, features.height));
            return frame;
        }
        at = payload + size + (size & 1);
    }
    return std::nullopt;
}

DecodeResult decodeFirstFrame(const DecodeRequest& request, QSize canvas)
{
    const WebPData data { request.bytes.data(), request.bytes.size() };
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&data));
    const QString outside = QStringLiteral("the first frame lies outside the canvas");
    if (!demux) {
        const std::optional<QRect> frame = firstFrameRect(request.bytes);
        return failure(
            frame && !QRect(QPoint(0, 0), canvas).contains(*frame) ? outside : QStringLiteral("damaged animation"));
    }
    WebPIterator frame {};
    if (!WebPDemuxGetFrame(demux.get(), 1, &frame))
        return failure(QStringLiteral("the animation has no frames"));
    const QPoint at(frame.x_offset, frame.y_offset);
    const QSize size(frame.width, frame.height);
    const std::span<const std::uint8_t> bytes(frame.fragment.bytes, frame.fragment.size);
    WebPDemuxReleaseIterator(&frame);
    if (size.isEmpty() || at.x() < 0 || at.y() < 0 || at.x() + size.width() > canvas.width()
        || at.y() + size.height() > canvas.height())
        return failure(outside);

    // The frame may be lossless: libwebp then holds it whole once more.
    const std::uint64_t framePixels = std::uint64_t(size.width()) * std::uint64_t(size.height()) * 4;
    const QSize drawn = bandedSize(request, canvas);
    if (!drawn.isValid()) {
        reserveMemory(request, std::uint64_t(canvas.width()) * std::uint64_t(canvas.height()) * 4 + framePixels);
        QImage image(canvas, QImage::Format_ARGB32);
        if (image.isNull())
            return failure(QStringLiteral("out of memory"));
        image.fill(Qt::transparent);
        if (const VP8StatusCode status = decodeInto(request, bytes, image, at, size, size); status != VP8_STATUS_OK)
            return failure(describeStatus(status));
        return DecodeResult::success(std::make_shared<RasterPicture>(std::move(image)));
    }

    // Drawn smaller: the frame alone, then the canvas row by row into its
    // drawn size (the empty rows above and below it at the cost of one).
    reserveMemory(
        request, framePixels * 2 + BandedPicture::memoryFor(canvas, drawn) + std::uint64_t(canvas.width()) * 4);
    QImage image(size, QImage::Format_ARGB32);
    if (image.isNull())
        return failure(QStringLiteral("out of memory"));
    if (const VP8StatusCode status = decodeInto(request, bytes, image, {}, size, size); status != VP8_STATUS_OK)
        return failure(describeStatus(status));
    BandedPicture picture(canvas, drawn, QImage::Format_ARGB32);
    std::vector<QRgb> row(std::size_t(canvas.width()), 0u);
    picture.addRows(row.data(), at.y());
    for (int y = 0; y < size.height(); ++y) {
        std::memcpy(row.data() + at.x(), image.constScanLine(y), std::size_t(size.width()) * 4);
        picture.addRow(row.data());
    }
    std::fill(row.begin(), row.end(), 0u);
    picture.addRows(row.data(), canvas.height() - at.y() - size.height());
    DecodeResult result = picture.finish();
    return result.ok() ? std::move(result) : failure(result.error);
}

} // namespace

DecodeResult decodeWebp(const DecodeRequest& request)
{
    if (!hasWebpHeader(request.bytes))
        return failure(
            request.bytes.size() < 12 ? QStringLiteral("unexpected end of file") : QStringLiteral("not a WebP file"));
    WebPBitstreamFeatures features {};
    if (const VP8StatusCode status = WebPGetFeatures(request.bytes.data(), request.bytes.size(), &features);
        status != VP8_STATUS_OK)
        return failure(describeStatus(status));
    if (const QString tooLarge = checkRasterSize(features.width, features.height); !tooLarge.isEmpty())
        return failure(tooLarge);
    const QSize size(features.width, features.height);
    if (features.has_animation)
        return decodeFirstFrame(request, size);

    // libwebp decodes a lossless picture whole once more before it writes
    // the rows out; a lossy one keeps little beside its alpha plane (one byte
    // a source pixel) and, when it scales, a few rows of its scaler.
    const QSize decoded = decodedSize(request, features, size);
    const std::uint64_t sourcePixels = std::uint64_t(size.width()) * size.height();
    const std::uint64_t pixels = std::uint64_t(decoded.width()) * decoded.height() * 4;
    reserveMemory(
        request, pixels + (features.format == 2 ? sourcePixels * 4 : sourcePixels) + std::uint64_t(size.width()) * 64);
    QImage image(decoded, features.has_alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return failure(QStringLiteral("out of memory"));
    if (const VP8StatusCode status = decodeInto(request, request.bytes, image, {}, size, decoded);
        status != VP8_STATUS_OK)
        return failure(describeStatus(status));
    return DecodeResult::success(std::make_shared<RasterPicture>(std::move(image), size));
}

} // namespace quorvel
