// Test pictures in the formats Qt cannot write here: TIFF written by libtiff
// into memory, WebP by libwebp's encoder.
#pragma once

#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <tiffio.h>
#include <vector>
#include <webp/encode.h>

namespace quorvel::test {

struct TiffLayout {
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t photometric = PHOTOMETRIC_RGB;
    std::uint16_t bitsPerSample = 8;
    std::uint16_t samplesPerPixel = 3;
    std::uint16_t extraSample = 0; // EXTRASAMPLE_*ALPHA for the last sample; 0: none
    std::uint32_t rowsPerStrip = 4;
    std::uint32_t tileSide = 0; // tiled with square tiles when > 0 (a multiple of 16)
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    std::vector<std::uint16_t> colormap; // red, green, blue thirds for palette pictures
};

namespace detail {

struct MemoryFile {
    QByteArray bytes;
    std::uint64_t position = 0;
};

inline MemoryFile& fileOf(thandle_t handle)
{
    return *static_cast<MemoryFile*>(handle);
}

inline tmsize_t readMemory(thandle_t handle, void* data, tmsize_t size)
{
    MemoryFile& file = fileOf(handle);
    const std::uint64_t end = std::min<std::uint64_t>(file.position + std::uint64_t(size), file.bytes.size());
    const std::uint64_t count = end > file.position ? end - file.position : 0;
    std::memcpy(data, file.bytes.constData() + file.position, count);
    file.position += count;
    return tmsize_t(count);
}

inline tmsize_t writeMemory(thandle_t handle, void* data, tmsize_t size)
{
    MemoryFile& file = fileOf(handle);
    if (file.position + std::uint64_t(size) > std::uint64_t(file.bytes.size()))
        file.bytes.resize(qsizetype(file.position + std::uint64_t(size)));
    std::memcpy(file.bytes.data() + file.position, data, std::size_t(size));
    file.position += std::uint64_t(size);
    return size;
}

inline toff_t seekMemory(thandle_t handle, toff_t offset, int whence)
{
    MemoryFile& file = fileOf(handle);
    const std::uint64_t base = whence == SEEK_CUR ? file.position : whence == SEEK_END ? file.bytes.size() : 0;
    file.position = base + offset;
    return file.position;
}

inline int closeMemory(thandle_t)
{
    return 0;
}

inline toff_t sizeOfMemory(thandle_t handle)
{
    return toff_t(fileOf(handle).bytes.size());
}

inline int mapNothing(thandle_t, void**, toff_t*)
{
    return 0;
}

inline void unmapNothing(thandle_t, void*, toff_t) { }

} // namespace detail

// A TIFF of `width` x `height` pixels from `samples`, its rows one after the
// other, each packed as libtiff stores a row; empty when libtiff refused it.
inline QByteArray tiffFile(int width, int height, const TiffLayout& layout, const std::vector<std::uint8_t>& samples)
{
    detail::MemoryFile file;
    TIFF* tiff = TIFFClientOpen("test.tif", "w", &file, &detail::readMemory, &detail::writeMemory, &detail::seekMemory,
        &detail::closeMemory, &detail::sizeOfMemory, &detail::mapNothing, &detail::unmapNothing);
    if (!tiff)
        return {};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, layout.orientation);
    if (layout.extraSample != 0) {
        const std::uint16_t extra[] = { layout.extraSample };
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (layout.compression == COMPRESSION_JPEG)
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 95);
    if (!layout.colormap.empty()) {
        const std::size_t third = layout.colormap.size() / 3;
        TIFFSetField(tiff, TIFFTAG_COLORMAP, layout.colormap.data(), layout.colormap.data() + third,
            layout.colormap.data() + 2 * third);
    }
    const std::size_t rowBytes = (std::size_t(width) * layout.samplesPerPixel * layout.bitsPerSample + 7) / 8;
    bool written = true;
    if (layout.tileSide == 0) {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
        for (std::uint32_t y = 0, strip = 0; written && y < std::uint32_t(height); y += layout.rowsPerStrip, ++strip) {
            const std::uint32_t rows = std::min(layout.rowsPerStrip, std::uint32_t(height) - y);
            std::vector<std::uint8_t> part(samples.begin() + std::ptrdiff_t(y * rowBytes),
                samples.begin() + std::ptrdiff_t((y + rows) * rowBytes));
            written = TIFFWriteEncodedStrip(tiff, strip, part.data(), tmsize_t(part.size())) >= 0;
        }
    } else {
        // Whole bytes per pixel only.
        const std::uint32_t side = layout.tileSide;
        const std::size_t pixelBytes = std::size_t(layout.samplesPerPixel) * layout.bitsPerSample / 8;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, side);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, side);
        std::vector<std::uint8_t> tile(std::size_t(side) * side * pixelBytes);
        for (std::uint32_t ty = 0; written && ty < std::uint32_t(height); ty += side) {
            for (std::uint32_t tx = 0; written && tx < std::uint32_t(width); tx += side) {
                std::fill(tile.begin(), tile.end(), 0);
                for (std::uint32_t y = ty; y < std::min(ty + side, std::uint32_t(height)); ++y) {
                    const std::size_t count = (std::min(tx + side, std::uint32_t(width)) - tx) * pixelBytes;
                    std::memcpy(tile.data() + (y - ty) * side * pixelBytes,
                        samples.data() + y * rowBytes + tx * pixelBytes, count);
                }
                written = TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0) >= 0;
            }
        }
    }
    written = written && TIFFWriteDirectory(tiff);
    TIFFClose(tiff);
    return written ? file.bytes : QByteArray();
}

// An 8-bit RGB TIFF (LZW, 4 rows a strip) of an opaque picture.
inline QByteArray tiffFile(const QImage& image, std::uint16_t orientation = ORIENTATION_TOPLEFT)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    std::vector<std::uint8_t> samples;
    for (int y = 0; y < rgb.height(); ++y)
        samples.insert(samples.end(), rgb.constScanLine(y), rgb.constScanLine(y) + rgb.width() * 3);
    TiffLayout layout;
    layout.compression = COMPRESSION_LZW;
    layout.orientation = orientation;
    return tiffFile(rgb.width(), rgb.height(), layout, samples);
}

// A still WebP of the picture: lossless, or lossy at `quality`; with alpha
// when the picture has it.
inline QByteArray webpFile(const QImage& image, bool lossless, float quality = 90)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::uint8_t* output = nullptr;
    const int stride = int(rgba.bytesPerLine());
    std::size_t size = 0;
    if (image.hasAlphaChannel()) {
        size = lossless ? WebPEncodeLosslessRGBA(rgba.constBits(), rgba.width(), rgba.height(), stride, &output)
                        : WebPEncodeRGBA(rgba.constBits(), rgba.width(), rgba.height(), stride, quality, &output);
    } else {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        const int rgbStride = int(rgb.bytesPerLine());
        size = lossless ? WebPEncodeLosslessRGB(rgb.constBits(), rgb.width(), rgb.height(), rgbStride, &output)
                        : WebPEncodeRGB(rgb.constBits(), rgb.width(), rgb.height(), rgbStride, quality, &output);
    }
    QByteArray bytes(reinterpret_cast<const char*>(output), qsizetype(size));
    WebPFree(output);
    return bytes;
}

// `jpeg` with an Exif segment after its start-of-image marker that holds
// just the orientation tag (little-endian).
inline QByteArray withExifOrientation(const QByteArray& jpeg, int orientation)
{
    const char tiff[]
        = { 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, char(orientation), 0, 0, 0, 0, 0, 0, 0 };
    const QByteArray payload = QByteArray("Exif\0\0", 6) + QByteArray(tiff, sizeof tiff);
    const qsizetype length = payload.size() + 2;
    return jpeg.left(2) + QByteArray("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff) + payload + jpeg.mid(2);
}

} // namespace quorvel::test
