#include "pages/PageEncoder.h"

#include "core/Error.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>
#include <zlib.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

// Sub-filters pixels [from, width) of a row whose pixel before `from` is
// `left`: each byte less the byte one pixel to its left. The four bytes of a
// pixel are subtracted at once, with no borrow crossing from one byte to the
// next.
void filterPixels(const QRgb* pixels, int from, int width, std::uint32_t left, std::uint8_t* out)
{
    for (int x = from; x < width; ++x) {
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

#if defined(__x86_64__) || defined(__i386__)
// Four pixels per step: subtract the pixels shifted by one, then pick red,
// green and blue of each. Written with intrinsics because filtering is a
// tenth of a text page's work and the compiler does not vectorise the
// byte reordering; SSSE3 is asked of the processor at run time.
__attribute__((target("ssse3"))) void filterRowSsse3(const QRgb* pixels, int width, std::uint8_t* out)
{
    const __m128i rgbOfEachPixel = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    __m128i previous = _mm_setzero_si128();
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x));
        const __m128i left = _mm_alignr_epi8(current, previous, 12);
        const __m128i difference = _mm_shuffle_epi8(_mm_sub_epi8(current, left), rgbOfEachPixel);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), difference); // 12 bytes used, 4 overwritten later
        out += 4 * kBytesPerPixel;
        previous = current;
    }
    filterPixels(pixels, x, width, x > 0 ? pixels[x - 1] : 0, out);
}

const bool kHasSsse3 = __builtin_cpu_supports("ssse3");
#endif

// Bytes that filterRow may write past a row's end (the next row overwrites
// them).
constexpr std::size_t kFilterSlack = 16;

// Writes one scanline: filter type Sub, then the row's filtered bytes.
void filterRow(const QRgb* pixels, int width, std::uint8_t* out)
{
    *out++ = kFilterSub;
#if defined(__x86_64__) || defined(__i386__)
    if (kHasSsse3)
        return filterRowSsse3(pixels, width, out);
#endif
    filterPixels(pixels, 0, width, 0, out);
}

// A deflate state kept by each thread and reset for every page: a fresh one
// costs about 256 KiB of allocation and clearing per page, and a reset state
// makes the same stream.
class Deflater {
public:
    static Deflater& forThisThread(int level)
    {
        thread_local Deflater deflater;
        deflater.start(level);
        return deflater;
    }
    ~Deflater()
    {
        if (level_ != 0)
            deflateEnd(&stream_);
    }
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

    // The stream made since start(); taken, so the next page starts empty.
    QByteArray takeOutput() { return std::exchange(output_, QByteArray()); }

private:
    Deflater() = default;

    // Starts a new stream at `level`; a page that failed half-way leaves
    // nothing behind.
    void start(int level)
    {
        output_.clear();
        if (level == level_ && deflateReset(&stream_) == Z_OK)
            return;
        if (level_ != 0)
            deflateEnd(&stream_);
        stream_ = z_stream {};
        level_ = 0;
        if (deflateInit2(&stream_, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw Error(QStringLiteral("The page could not be compressed."));
        level_ = level;
    }

    z_stream stream_ {};
    int level_ = 0; // 0: no state
    QByteArray output_;
};

} // namespace

QByteArray encodePage(const QImage& page, int level)
{
    const QImage pixels = pixelsOf(page);
    const int width = pixels.width();
    const int height = pixels.height();
    const std::size_t rowBytes = 1 + std::size_t(width) * kBytesPerPixel;

    Deflater& deflater = Deflater::forThisThread(std::clamp(level, 1, 9));
    std::vector<std::uint8_t> piece(rowBytes * kRowsPerPiece + kFilterSlack);
    int y = 0;
    do {
        const int rows = std::min(kRowsPerPiece, height - y);
        for (int r = 0; r < rows; ++r)
            filterRow(reinterpret_cast<const QRgb*>(pixels.constScanLine(y + r)), width, &piece[r * rowBytes]);
        y += rows;
        deflater.add(piece.data(), rows * rowBytes, y >= height);
    } while (y < height);
    const QByteArray zlibStream = deflater.takeOutput();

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
