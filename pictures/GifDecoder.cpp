// GIF read from memory record by record: the first frame only, drawn on a
// transparent logical screen of the file's screen size. giflib reads the
// screen, its colour table and the records and extensions up to the frame;
// the frame's descriptor and pixel data are ours (giflib refuses minimum code
// sizes over 8 already in its descriptor call), read the same way for every
// code size so that one path gives all rows.
#include "pictures/BandedPicture.h"
#include "pictures/ByteReader.h"
#include "pictures/Decoder.h"
#include "pictures/GifLzwDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gif_lib.h>
#include <iterator>
#include <memory>
#include <vector>

namespace quorvel {

namespace {

// Files that hide the first frame behind endless extensions are refused.
constexpr int kMaxRecordsBeforeImage = 4096;
constexpr int kMaxExtensionBlocks = 100000;

struct MemoryInput {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
};

int readFromMemory(GifFileType* gif, GifByteType* data, int length)
{
    auto& input = *static_cast<MemoryInput*>(gif->UserData);
    const std::size_t count = std::min(std::size_t(std::max(length, 0)), input.bytes.size() - input.offset);
    std::memcpy(data, input.bytes.data() + input.offset, count);
    input.offset += count;
    return int(count);
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

DecodeResult failure(const QString& reason)
{
    return DecodeResult::failure(QStringLiteral("GIF: %1").arg(reason));
}

QString describeGifError(int code)
{
    if (code == D_GIF_ERR_READ_FAILED)
        return QStringLiteral("unexpected end of file");
    const char* text = GifErrorString(code);
    return QString::fromUtf8(text ? text : "unknown error");
}

DecodeResult libraryFailure(int code)
{
    return failure(describeGifError(code));
}

// The faults of the pixel data in giflib's words, as before our LZW stage.
DecodeResult lzwFailure(GifLzwDecoder::Fault fault)
{
    switch (fault) {
    case GifLzwDecoder::Fault::Damaged:
        return libraryFailure(D_GIF_ERR_IMAGE_DEFECT);
    case GifLzwDecoder::Fault::EndsEarly:
        return libraryFailure(D_GIF_ERR_EOF_TOO_SOON);
    default:
        return libraryFailure(D_GIF_ERR_READ_FAILED);
    }
}

// Reads the records up to the first image descriptor, keeping the
// transparent index of the last graphic control extension.
bool seekFirstImage(GifFileType* gif, int& transparentIndex, QString& error)
{
    int blocks = 0;
    for (int records = 0; records < kMaxRecordsBeforeImage; ++records) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            error = describeGifError(gif->Error);
            return false;
        }
        if (type == IMAGE_DESC_RECORD_TYPE)
            return true;
        if (type == TERMINATE_RECORD_TYPE) {
            error = QStringLiteral("the file holds no image");
            return false;
        }
        if (type != EXTENSION_RECORD_TYPE)
            continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
            error = describeGifError(gif->Error);
            return false;
        }
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4) {
            GraphicsControlBlock control {};
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparentIndex = control.TransparentColor;
        }
        while (block) {
            if (++blocks > kMaxExtensionBlocks) {
                error = QStringLiteral("too many extension blocks");
                return false;
            }
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                error = describeGifError(gif->Error);
                return false;
            }
        }
    }
    error = QStringLiteral("too many records before the first image");
    return false;
}

// An image descriptor as the file gives it, with the minimum code size of its
// pixel data.
struct FrameDescriptor {
    int Left = 0; // named as giflib's GifImageDesc
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool Interlace = false;
    std::span<const std::uint8_t> localColors; // three bytes a colour, empty for none
    int minCodeSize = 0;
    std::size_t dataStart = 0; // the first data sub-block
};

// Reads the descriptor that starts at `at` (right after its ',').
bool readFrameDescriptor(std::span<const std::uint8_t> bytes, std::size_t at, FrameDescriptor& frame)
{
    ByteReader reader(bytes, at);
    frame.Left = reader.u16();
    frame.Top = reader.u16();
    frame.Width = reader.u16();
    frame.Height = reader.u16();
    const std::uint8_t flags = reader.u8();
    frame.Interlace = (flags & 0x40) != 0;
    if (flags & 0x80)
        frame.localColors = reader.take(std::size_t(3) << ((flags & 0x07) + 1));
    frame.minCodeSize = reader.u8();
    frame.dataStart = reader.position();
    return reader.ok();
}

// The frame's rows in the order they are stored: four passes when interlaced.
std::vector<int> frameRowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    rows.reserve(std::size_t(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    constexpr int kStart[] = { 0, 4, 2, 1 };
    constexpr int kStep[] = { 8, 8, 4, 2 };
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < height; y += kStep[pass])
            rows.push_back(y);
    }
    return rows;
}

} // namespace

DecodeResult decodeGif(const DecodeRequest& request)
{
    MemoryInput input { request.bytes };
    int error = 0;
    GifFile gif(DGifOpen(&input, &readFromMemory, &error));
    if (!gif)
        return libraryFailure(error);

    const QString sizeError = checkRasterSize(gif->SWidth, gif->SHeight);
    if (!sizeError.isEmpty())
        return failure(sizeError);

    int transparentIndex = -1;
    QString recordError;
    if (!seekFirstImage(gif.get(), transparentIndex, recordError))
        return failure(recordError);
    // giflib has read the records up to the frame's ',' and nothing past it.
    FrameDescriptor frame;
    if (!readFrameDescriptor(request.bytes, input.offset, frame))
        return libraryFailure(D_GIF_ERR_READ_FAILED);
    if (frame.minCodeSize > GifLzwDecoder::kMaxMinCodeSize)
        return failure(QStringLiteral("LZW code size %1 is out of range").arg(frame.minCodeSize));
    GifLzwDecoder lzw(request.bytes.subspan(frame.dataStart), frame.minCodeSize);

    const QString frameError = checkRasterSize(frame.Width, frame.Height);
    if (!frameError.isEmpty())
        return failure(frameError);

    // Premultiplied ARGB per index (up to 11-bit ones): indices past the
    // palette are black, the transparent index is transparent.
    std::uint32_t colors[1 << GifLzwDecoder::kMaxMinCodeSize];
    std::fill(std::begin(colors), std::end(colors), 0xff000000u);
    if (!frame.localColors.empty()) {
        for (std::size_t i = 0; i < frame.localColors.size() / 3; ++i) {
            const auto* c = frame.localColors.data() + 3 * i;
            colors[i] = 0xff000000u | (std::uint32_t(c[0]) << 16) | (std::uint32_t(c[1]) << 8) | c[2];
        }
    } else if (const ColorMapObject* palette = gif->SColorMap) {
        for (int i = 0; i < std::min(palette->ColorCount, 256); ++i) {
            const GifColorType& c = palette->Colors[i];
            colors[i] = 0xff000000u | (std::uint32_t(c.Red) << 16) | (std::uint32_t(c.Green) << 8) | c.Blue;
        }
    }
    const bool hasTransparentIndex = transparentIndex >= 0 && transparentIndex < 256;
    if (hasTransparentIndex)
        colors[transparentIndex] = 0;

    const int screenWidth = gif->SWidth;
    const int screenHeight = gif->SHeight;
    const bool coversScreen
        = frame.Left == 0 && frame.Top == 0 && frame.Width >= screenWidth && frame.Height >= screenHeight;
    const bool opaque = coversScreen && !hasTransparentIndex;
    const QImage::Format format = opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    const int visibleLeft = std::min(frame.Left, screenWidth);
    const int visibleRight = std::min(frame.Left + frame.Width, screenWidth);
    std::vector<std::uint16_t> line(std::size_t(frame.Width));
    const auto readRow = [&lzw, &frame](std::uint16_t* row) { return lzw.readRow({ row, std::size_t(frame.Width) }); };

    const QSize screen(screenWidth, screenHeight);
    if (const QSize banded = bandedSize(request, screen); banded.isValid()) {
        // An interlaced frame's first three passes hold its even rows and the
        // fourth its odd rows in order: the even rows wait as palette indices
        // (calloc'd, so only the rows the file fills take memory) while the
        // odd ones are read as their turn comes. Indices of up to 8 bits
        // wait in one byte each, wider ones in two.
        const std::size_t frameWidth = std::size_t(frame.Width);
        const bool wideIndices = frame.minCodeSize > 8;
        const std::size_t evenRowBytes = frameWidth * (wideIndices ? 2 : 1);
        const std::size_t evenBytes = frame.Interlace ? std::size_t((frame.Height + 1) / 2) * evenRowBytes : 0;
        reserveMemory(request, BandedPicture::memoryFor(screen, banded) + evenBytes);
        std::unique_ptr<std::uint8_t, decltype(&std::free)> evenRows(
            static_cast<std::uint8_t*>(evenBytes ? std::calloc(evenBytes, 1) : nullptr), &std::free);
        if (evenBytes && !evenRows)
            return failure(QStringLiteral("out of memory"));
        const auto evenRow = [&](int frameY) { return evenRows.get() + std::size_t(frameY / 2) * evenRowBytes; };
        for (int pass = 0; pass < 3 && frame.Interlace; ++pass) {
            constexpr int kStart[] = { 0, 4, 2 };
            constexpr int kStep[] = { 8, 8, 4 };
            for (int frameY = kStart[pass]; frameY < frame.Height; frameY += kStep[pass]) {
                if (!readRow(line.data()))
                    return lzwFailure(lzw.fault());
                if (wideIndices)
                    std::memcpy(evenRow(frameY), line.data(), evenRowBytes);
                else
                    std::copy(line.begin(), line.end(), evenRow(frameY)); // every index is below 256
            }
        }
        BandedPicture picture(screen, banded, format);
        std::vector<std::uint32_t> row(static_cast<std::size_t>(screenWidth));
        for (int y = 0; y < screenHeight; ++y) {
            if (cancelledAtRow(request, y))
                return failure(cancelledMessage());
            std::fill(row.begin(), row.end(), 0u);
            const int frameY = y - frame.Top;
            if (frameY < 0 || frameY >= frame.Height) {
                // The empty screen above or below the frame, as one run.
                const int rows = frameY < 0 ? -frameY : screenHeight - y;
                picture.addRows(row.data(), rows);
                y += rows - 1;
                continue;
            }
            if (frame.Interlace && frameY % 2 == 0) {
                if (wideIndices)
                    std::memcpy(line.data(), evenRow(frameY), evenRowBytes);
                else
                    std::copy(evenRow(frameY), evenRow(frameY) + frameWidth, line.begin());
            } else if (!readRow(line.data())) {
                return lzwFailure(lzw.fault());
            }
            for (int x = visibleLeft; x < visibleRight; ++x)
                row[std::size_t(x)] = colors[line[std::size_t(x - frame.Left)]];
            picture.addRow(row.data());
        }
        DecodeResult result = picture.finish();
        return result.ok() ? result : failure(result.error);
    }

    reserveMemory(request, std::uint64_t(screenWidth) * std::uint64_t(screenHeight) * 4);
    QImage image(screen, format);
    if (image.isNull())
        return failure(QStringLiteral("out of memory"));
    image.fill(0);

    std::int64_t rowsRead = 0;
    for (const int frameY : frameRowOrder(frame.Height, frame.Interlace)) {
        if (cancelledAtRow(request, rowsRead++))
            return failure(cancelledMessage());
        // Rows below the screen are not needed once they come in order.
        const int y = frame.Top + frameY;
        if (!frame.Interlace && y >= screenHeight)
            break;
        if (!readRow(line.data()))
            return lzwFailure(lzw.fault());
        if (y >= screenHeight)
            continue;
        auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = visibleLeft; x < visibleRight; ++x)
            out[x] = colors[line[std::size_t(x - frame.Left)]];
    }
    return DecodeResult::success(std::make_shared<RasterPicture>(std::move(image)));
}

} // namespace quorvel
