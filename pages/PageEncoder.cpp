#include "pages/PageEncoder.h"

#include "core/Error.h"

#include <algorithm>
#include <cstdint>
#include <vector>
#include <zlib.h>

namespace quorvel {

namespace {

constexpr int kBytesPerPixel = 3;
constexpr qsizetype kIdatChunkBytes = 65535;
// Rows filtered and handed to deflate per call.
constexpr int kRowsPerPiece = 64;
constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
constexpr std::uint8_t kFilterSub = 1;

void appendBigEndian(QByteArray& out, std::uint32_t value)
{
    const char bytes[4] = { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
    out.append(bytes, 4);
}

void appendChunk(QByteArray& out, const char* type, const char* data, qsizetype size)
{
    appendBigEndian(out, std::uint32_t(size));
    const qsizetype typeAt = out.size();
    out.append(type, 4);
    out.append(data, size);
    const auto* crcStart = reinterpret_cast<const Bytef*>(out.constData() + typeAt);
    appendBigEndian(out, std::uint32_t(crc32(crc32(0, nullptr, 0), crcStart, uInt(4 + size))));
}

// The page as 32-bit pixels whose low three bytes are the colours to store:
// premultiplied formats keep their stored colours, the others are taken
// unpremultiplied.
QImage pixelsOf(const QImage& page)
{
    switch (page.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return page;
    default:
        break;
    }
    const bool premultiplied = page.pixelFormat().premultiplied() == QPixelFormat::Premultiplied;
    return page.convertToFormat(premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
}

// Writes one scanline: filter type Sub, then each byte less the byte one pixel
// to its left. The four bytes of a pixel are subtracted at once, with no
// borrow crossing from one byte to the next.
void filterRow(const QRgb* pixels, int width, std::uint8_t* out)
{
    *out++ = kFilterSub;
    std::uint32_t left = 0;
    for (int x = 0; x < width; ++x) {
        const std::uint32_t pixel = pixels[x];
        const std::uint32_t difference
            = ((pixel | 0x80808080u) - (left & 0x7F7F7F7Fu)) ^ ((pixel ^ ~left) & 0x80808080u);
        out[0] = std::uint8_t(difference >> 16);
        out[1] = std::uint8_t(difference >> 8);
        out[2] = std::uint8_t(difference);
        out += kBytesPerPixel;
        left = pixel;
    }
}

class Deflater {
public:
    explicit Deflater(int level)
    {
        if (deflateInit2(&stream_, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw Error(QStringLiteral("The page could not be compressed."));
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void add(const std::uint8_t* data, std::size_t size, bool last)
    {
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = uInt(size);
        const int flush = last ? Z_FINISH : Z_NO_FLUSH;
        for (;;) {
            Bytef buffer[32768];
            stream_.next_out = buffer;
            stream_.avail_out = sizeof buffer;
            const int result = deflate(&stream_, flush);
            output_.append(reinterpret_cast<const char*>(buffer), qsizetype(sizeof buffer - stream_.avail_out));
            if (result == Z_STREAM_END || (!last && stream_.avail_in == 0 && stream_.avail_out != 0))
                return;
            if (result != Z_OK && result != Z_BUF_ERROR)
                throw Error(QStringLiteral("The page could not be compressed."));
        }
    }

    const QByteArray& output() const { return output_; }

private:
    z_stream stream_ {};
    QByteArray output_;
};

} // namespace

QByteArray encodePage(const QImage& page, int level)
{
    const QImage pixels = pixelsOf(page);
    const int width = pixels.width();
    const int height = pixels.height();
    const std::size_t rowBytes = 1 + std::size_t(width) * kBytesPerPixel;

    Deflater deflater(std::clamp(level, 1, 9));
    std::vector<std::uint8_t> piece(rowBytes * kRowsPerPiece);
    int y = 0;
    do {
        const int rows = std::min(kRowsPerPiece, height - y);
        for (int r = 0; r < rows; ++r)
            filterRow(reinterpret_cast<const QRgb*>(pixels.constScanLine(y + r)), width, &piece[r * rowBytes]);
        y += rows;
        deflater.add(piece.data(), rows * rowBytes, y >= height);
    } while (y < height);
    const QByteArray& zlibStream = deflater.output();

    QByteArray png(kSignature, 8);
    QByteArray header;
    appendBigEndian(header, std::uint32_t(width));
    appendBigEndian(header, std::uint32_t(height));
    header.append("\x08\x02\x00\x00\x00", 5); // depth 8, RGB, deflate, adaptive filters, no interlace
    appendChunk(png, "IHDR", header.constData(), header.size());
    for (qsizetype at = 0; at < zlibStream.size(); at += kIdatChunkBytes)
        appendChunk(png, "IDAT", zlibStream.constData() + at, std::min(kIdatChunkBytes, zlibStream.size() - at));
    appendChunk(png, "IEND", nullptr, 0);
    return png;
}

} // namespace quorvel
