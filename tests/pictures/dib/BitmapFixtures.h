// Hand-assembled BMP, DIB, ICO and ANI bytes for the decoder tests, and
// checks shared by them.
#pragma once

#include "pictures/Decoder.h"
#include "tests/support/DamagedFiles.h"

#include <QByteArray>
#include <QImage>
#include <gtest/gtest.h>
#include <initializer_list>
#include <random>
#include <vector>

namespace quorvel::test {

// Little-endian byte writer.
class LeBytes {
public:
    LeBytes& u8(int v)
    {
        data_.append(char(v & 0xFF));
        return *this;
    }
    LeBytes& u16(int v) { return u8(v).u8(v >> 8); }
    LeBytes& u32(std::uint32_t v) { return u16(int(v & 0xFFFF)).u16(int(v >> 16)); }
    LeBytes& raw(const QByteArray& bytes)
    {
        data_.append(bytes);
        return *this;
    }
    LeBytes& bytes(std::initializer_list<int> values)
    {
        for (int v : values)
            u8(v);
        return *this;
    }
    QByteArray data() const { return data_; }

private:
    QByteArray data_;
};

inline QByteArray bytesOf(std::initializer_list<int> values)
{
    return LeBytes().bytes(values).data();
}

// A DIB with a BITMAPINFOHEADER family header (40 bytes or larger), or an
// OS/2 header when headerSize is 12 (core) or 64.
struct DibFixture {
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;
    int bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
    std::vector<QRgb> palette;
    // Written after a 40-byte header, or into the header's mask fields.
    std::vector<std::uint32_t> masks;
    QByteArray bits;
};

inline QByteArray dibBytes(const DibFixture& fixture)
{
    LeBytes out;
    if (fixture.headerSize == 12) {
        out.u32(12).u16(fixture.width).u16(fixture.height).u16(1).u16(fixture.bitCount);
    } else {
        out.u32(fixture.headerSize).u32(std::uint32_t(fixture.width)).u32(std::uint32_t(fixture.height)).u16(1);
        out.u16(fixture.bitCount).u32(fixture.compression).u32(std::uint32_t(fixture.bits.size()));
        out.u32(2835).u32(2835).u32(fixture.colorsUsed).u32(0);
        QByteArray rest(int(fixture.headerSize) - 40, '\0');
        if (fixture.headerSize >= 52) {
            for (std::size_t i = 0; i < fixture.masks.size() && i < 4; ++i) {
                for (int b = 0; b < 4; ++b)
                    rest[int(i) * 4 + b] = char(fixture.masks[i] >> (8 * b));
            }
        }
        out.raw(rest);
        if (fixture.headerSize == 40) {
            for (std::uint32_t mask : fixture.masks)
                out.u32(mask);
        }
    }
    for (QRgb colour : fixture.palette) {
        out.u8(qBlue(colour)).u8(qGreen(colour)).u8(qRed(colour));
        if (fixture.headerSize != 12)
            out.u8(0);
    }
    return out.raw(fixture.bits).data();
}

// A BMP file: "BM" header, the DIB, the pixel offset pointing right at the bits.
inline QByteArray bmpFile(const DibFixture& fixture)
{
    const QByteArray dib = dibBytes(fixture);
    const std::uint32_t offset = std::uint32_t(14 + dib.size() - fixture.bits.size());
    return LeBytes().bytes({ 'B', 'M' }).u32(std::uint32_t(14 + dib.size())).u32(0).u32(offset).raw(dib).data();
}

// One solid-coloured icon image as a DIB with its AND mask; `maskBits` holds
// the mask rows (bottom row first, 4 bytes each up to 32 pixels), all zero
// when empty.
inline QByteArray iconDib(int width, int height, int bitCount, QRgb colour, QByteArray maskBits = {})
{
    DibFixture fixture;
    fixture.width = width;
    fixture.height = height * 2;
    fixture.bitCount = bitCount;
    const int stride = (width * bitCount + 31) / 32 * 4;
    if (bitCount <= 8) {
        fixture.palette = { colour };
        fixture.colorsUsed = 1;
        fixture.bits = QByteArray(stride * height, '\0');
    } else {
        QByteArray row;
        for (int x = 0; x < width; ++x) {
            row.append(char(qBlue(colour))).append(char(qGreen(colour))).append(char(qRed(colour)));
            if (bitCount == 32)
                row.append(char(qAlpha(colour)));
        }
        row.append(QByteArray(stride - row.size(), '\0'));
        for (int y = 0; y < height; ++y)
            fixture.bits.append(row);
    }
    const int maskStride = (width + 31) / 32 * 4;
    if (maskBits.isEmpty())
        maskBits = QByteArray(maskStride * height, '\0');
    fixture.bits.append(maskBits);
    return dibBytes(fixture);
}

struct IconImage {
    int widthByte = 1; // 0 means 256
    int heightByte = 1;
    int field4 = 1; // planes, or the cursor's hot spot x
    int field6 = 32; // bit count, or the cursor's hot spot y
    QByteArray data;
};

// An icon (type 1) or cursor (type 2) file with the images stored in order.
inline QByteArray iconFile(const std::vector<IconImage>& images, int type = 1)
{
    LeBytes out;
    out.u16(0).u16(type).u16(int(images.size()));
    std::uint32_t offset = 6 + 16 * std::uint32_t(images.size());
    for (const IconImage& image : images) {
        out.u8(image.widthByte).u8(image.heightByte).u8(0).u8(0).u16(image.field4).u16(image.field6);
        out.u32(std::uint32_t(image.data.size())).u32(offset);
        offset += std::uint32_t(image.data.size());
    }
    for (const IconImage& image : images)
        out.raw(image.data);
    return out.data();
}

// RIFF pieces: a chunk with its pad byte, a LIST, and the whole "ACON" file.
inline QByteArray riffChunk(const char* id, const QByteArray& body)
{
    LeBytes out;
    out.raw(QByteArray(id, 4)).u32(std::uint32_t(body.size())).raw(body);
    if (body.size() % 2 != 0)
        out.u8(0);
    return out.data();
}

inline QByteArray riffList(const char* type, const QByteArray& chunks)
{
    return riffChunk("LIST", QByteArray(type, 4) + chunks);
}

inline QByteArray aniFile(const QByteArray& chunks)
{
    return LeBytes().raw("RIFF").u32(std::uint32_t(4 + chunks.size())).raw("ACON").raw(chunks).data();
}

inline QByteArray aniHeader(std::uint32_t frames, std::uint32_t steps, std::uint32_t flags = 1, std::uint32_t rate = 10)
{
    LeBytes body;
    body.u32(36).u32(frames).u32(steps).u32(0).u32(0).u32(0).u32(0).u32(rate).u32(flags);
    return riffChunk("anih", body.data());
}

inline QByteArray u32Array(std::initializer_list<std::uint32_t> values)
{
    LeBytes out;
    for (std::uint32_t v : values)
        out.u32(v);
    return out.data();
}

// A file name for a case name: letters and digits kept, the rest '-'.
inline QString seedName(const char* caseName)
{
    QString name = QString::fromLatin1(caseName);
    for (QChar& c : name) {
        if (!c.isLetterOrNumber())
            c = QLatin1Char('-');
    }
    return name;
}

// The decoded pixels as non-premultiplied ARGB32.
inline QImage pixelsOf(const DecodeResult& result)
{
    const auto* raster = dynamic_cast<const RasterPicture*>(result.picture.get());
    return raster ? raster->image().convertToFormat(QImage::Format_ARGB32) : QImage();
}

struct ExpectedPixel {
    int x;
    int y;
    QRgb argb;
};

inline void expectPixels(const DecodeResult& result, QSize size, std::initializer_list<ExpectedPixel> pixels)
{
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.picture->size(), size);
    const QImage image = pixelsOf(result);
    ASSERT_EQ(image.size(), size);
    for (const ExpectedPixel& p : pixels)
        EXPECT_EQ(image.pixel(p.x, p.y), p.argb)
            << "pixel " << p.x << "," << p.y << " is " << std::hex << image.pixel(p.x, p.y) << ", expected " << p.argb;
}

// `count` files that start with `prefix` and go on with random bytes.
inline std::vector<QByteArray> randomFiles(const QByteArray& prefix, int count, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<QByteArray> files;
    for (int i = 0; i < count; ++i) {
        QByteArray file = prefix;
        const int length = int(random() % 200);
        for (int j = 0; j < length; ++j)
            file.append(char(random() & 0xFF));
        files.push_back(file);
    }
    return files;
}

} // namespace quorvel::test
