#include "pictures/dib/Dib.h"

#include "pictures/BandedPicture.h"
#include "pictures/dib/DibLayout.h"
#include "pictures/dib/DibRle.h"

#include <bit>
#include <vector>

namespace quorvel {

namespace {

// Always 2^bitCount colours, so every index is in range: entries the file
// does not hold are opaque black.
std::vector<QRgb> readPalette(std::span<const std::uint8_t> dib, const DibLayout& layout)
{
    std::vector<QRgb> palette(std::size_t(1) << layout.bitCount, qRgb(0, 0, 0));
    for (std::size_t i = 0; i < layout.paletteEntries; ++i) {
        const std::uint8_t* entry = dib.data() + layout.paletteOffset + i * layout.paletteEntrySize;
        palette[i] = qRgb(entry[2], entry[1], entry[0]);
    }
    return palette;
}

// Scales one masked channel to 0..255.
class Channel {
public:
    explicit Channel(std::uint32_t mask)
        : mask_(mask)
        , shift_(mask ? std::countr_zero(mask) : 0)
        , max_(mask ? mask >> shift_ : 0)
    {
    }
    bool present() const { return mask_ != 0; }
    std::uint32_t operator()(std::uint32_t pixel) const
    {
        if (max_ == 0)
            return 0;
        return std::uint32_t((std::uint64_t((pixel & mask_) >> shift_) * 255 + max_ / 2) / max_);
    }

private:
    std::uint32_t mask_;
    int shift_;
    std::uint32_t max_;
};

struct RowDecoder {
    const DibLayout& layout;
    std::span<const QRgb> palette;
    Channel red, green, blue, alpha;

    RowDecoder(const DibLayout& l, std::span<const QRgb> p)
        : layout(l)
        , palette(p)
        , red(l.masks[0])
        , green(l.masks[1])
        , blue(l.masks[2])
        , alpha(l.masks[3])
    {
    }

    // Returns whether any pixel of the row has a non-zero alpha.
    bool decode(const std::uint8_t* source, QRgb* target) const
    {
        const int width = layout.width;
        switch (layout.bitCount) {
        case 1:
        case 4:
        case 8: {
            const int bits = layout.bitCount;
            const int perByte = 8 / bits;
            const unsigned mask = (1u << bits) - 1;
            for (int x = 0; x < width; ++x) {
                const int shift = 8 - bits * (x % perByte + 1);
                target[x] = palette[(source[x / perByte] >> shift) & mask];
            }
            return false;
        }
        case 24:
            for (int x = 0; x < width; ++x, source += 3)
                target[x] = qRgb(source[2], source[1], source[0]);
            return false;
        default:
            break;
        }
        bool anyAlpha = false;
        const int bytes = layout.bitCount / 8;
        for (int x = 0; x < width; ++x, source += bytes) {
            std::uint32_t pixel = source[0] | std::uint32_t(source[1]) << 8;
            if (bytes == 4)
                pixel |= std::uint32_t(source[2]) << 16 | std::uint32_t(source[3]) << 24;
            const std::uint32_t a = alpha(pixel);
            anyAlpha |= a != 0;
            target[x] = qRgba(red(pixel), green(pixel), blue(pixel), a);
        }
        return anyAlpha;
    }
};

QRgb* rowOf(QImage& image, const DibLayout& layout, int fileRow)
{
    const int line = layout.topDown ? fileRow : layout.height - 1 - fileRow;
    return reinterpret_cast<QRgb*>(image.scanLine(line));
}

void makeOpaque(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] |= 0xFF000000u;
    }
}

// Clears the pixels whose AND-mask bit is set.
void applyMask(QImage& image, const DibLayout& layout, std::span<const std::uint8_t> mask, std::size_t stride)
{
    for (int r = 0; r < layout.height; ++r) {
        const std::uint8_t* source = mask.data() + std::size_t(r) * stride;
        QRgb* row = rowOf(image, layout, r);
        for (int x = 0; x < layout.width; ++x) {
            if (source[x / 8] & (0x80 >> (x % 8)))
                row[x] = 0;
        }
    }
}

enum class Transparency {
    None,
    Binary, // every pixel opaque or 0
    Partial,
};

// Hands the pixels over in the format the picture keeps, converting in place
// so a large picture is not held twice.
DecodeResult finish(QImage image, Transparency transparency)
{
    switch (transparency) {
    case Transparency::None:
        image.reinterpretAsFormat(QImage::Format_RGB32);
        break;
    case Transparency::Binary:
        image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        break;
    case Transparency::Partial:
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
        break;
    }
    return DecodeResult::success(std::make_shared<RasterPicture>(std::move(image)));
}

// A picture drawn smaller than it is, decoded row by row from the top into
// its drawn size: the same pixels a whole decode gives, in the same formats.
DecodeResult decodeBanded(std::span<const std::uint8_t> bits, const DibLayout& layout, std::span<const QRgb> palette,
    const DecodeRequest& request, QSize drawn)
{
    const QSize size(layout.width, layout.height);
    const auto storedRow = [&](int line) { return layout.topDown ? line : layout.height - 1 - line; };
    std::vector<QRgb> row(static_cast<std::size_t>(layout.width));
    if (layout.encoding == DibEncoding::Rle8 || layout.encoding == DibEncoding::Rle4) {
        std::vector<RleRowStart> starts;
        if (QString error = findDibRleRows(bits, layout, starts); !error.isEmpty())
            return DecodeResult::failure(error);
        reserveMemory(request, BandedPicture::memoryFor(size, drawn));
        BandedPicture picture(size, drawn, QImage::Format_ARGB32_Premultiplied);
        for (int line = 0; line < layout.height;) {
            if (cancelledAtRow(request, line))
                return DecodeResult::failure(cancelledMessage());
            std::fill(row.begin(), row.end(), 0u);
            // Rows the data never reaches (after its end, or skipped by a
            // delta) go in as one run of empty rows.
            int rows = 0;
            while (
                line + rows < layout.height && starts[std::size_t(storedRow(line + rows))].offset == RleRowStart::kNone)
                ++rows;
            if (rows == 0) {
                const int stored = storedRow(line);
                decodeDibRleRow(bits, layout, palette, stored, starts[std::size_t(stored)], row.data());
                rows = 1;
            }
            picture.addRows(row.data(), rows);
            line += rows;
        }
        return picture.finish();
    }

    const std::uint64_t stride = dibRowStride(std::uint64_t(layout.width), layout.bitCount);
    const RowDecoder decoder(layout, palette);
    // Whether alpha counts depends on every pixel: a first pass finds out.
    bool useAlpha = false;
    if (decoder.alpha.present()) {
        for (int r = 0; r < layout.height && !useAlpha; ++r)
            useAlpha = decoder.decode(bits.data() + std::size_t(r) * stride, row.data());
    }
    reserveMemory(request, BandedPicture::memoryFor(size, drawn));
    BandedPicture picture(size, drawn, useAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int line = 0; line < layout.height; ++line) {
        if (cancelledAtRow(request, line))
            return DecodeResult::failure(cancelledMessage());
        decoder.decode(bits.data() + std::size_t(storedRow(line)) * stride, row.data());
        if (!useAlpha) {
            for (QRgb& pixel : row)
                pixel |= 0xFF000000u;
        }
        picture.addRow(row.data());
    }
    return picture.finish();
}

} // namespace

DecodeResult decodeDib(std::span<const std::uint8_t> dib, const DibOptions& options)
{
    DibLayout layout;
    if (QString error = readDibLayout(dib, options.iconWithMask, options.bitsOffset, layout); !error.isEmpty())
        return DecodeResult::failure(error);
    const std::vector<QRgb> palette = layout.bitCount <= 8 ? readPalette(dib, layout) : std::vector<QRgb>();
    const std::span<const std::uint8_t> bits = dib.subspan(layout.bitsOffset);

    const bool compressed = layout.encoding == DibEncoding::Rle8 || layout.encoding == DibEncoding::Rle4;
    const std::uint64_t stride = dibRowStride(std::uint64_t(layout.width), layout.bitCount);
    const std::uint64_t colourBytes = stride * std::uint64_t(layout.height);
    if (!compressed && colourBytes > bits.size())
        return DecodeResult::failure(
            QStringLiteral("The pixel data is cut short (%1 of %2 bytes).").arg(bits.size()).arg(colourBytes));

    if (options.request && !options.iconWithMask) {
        if (const QSize drawn = bandedSize(*options.request, QSize(layout.width, layout.height)); drawn.isValid())
            return decodeBanded(bits, layout, palette, *options.request, drawn);
    }

    if (compressed) {
        if (QString error = decodeDibRle(bits, layout, palette, nullptr); !error.isEmpty())
            return DecodeResult::failure(error);
    }
    if (options.request
        && cancelledAfterReserving(*options.request, std::uint64_t(layout.width) * std::uint64_t(layout.height) * 4))
        return DecodeResult::failure(cancelledMessage());

    QImage image(layout.width, layout.height, QImage::Format_ARGB32);
    if (image.isNull())
        return DecodeResult::failure(
            QStringLiteral("Not enough memory for a %1 x %2 picture.").arg(layout.width).arg(layout.height));

    if (compressed) {
        image.fill(Qt::transparent);
        decodeDibRle(bits, layout, palette, &image);
        return finish(std::move(image), Transparency::Binary);
    }

    const RowDecoder decoder(layout, palette);
    bool anyAlpha = false;
    for (int r = 0; r < layout.height; ++r) {
        if (options.request && cancelledAtRow(*options.request, r))
            return DecodeResult::failure(cancelledMessage());
        anyAlpha |= decoder.decode(bits.data() + std::size_t(r) * stride, rowOf(image, layout, r));
    }
    const bool useAlpha = decoder.alpha.present() && anyAlpha;
    if (!useAlpha)
        makeOpaque(image);
    if (!options.iconWithMask || useAlpha)
        return finish(std::move(image), useAlpha ? Transparency::Partial : Transparency::None);

    const std::uint64_t maskStride = dibRowStride(std::uint64_t(layout.width), 1);
    const std::uint64_t maskBytes = maskStride * std::uint64_t(layout.height);
    if (colourBytes + maskBytes > bits.size())
        return DecodeResult::failure(QStringLiteral("The icon's transparency mask is cut short."));
    applyMask(image, layout, bits.subspan(colourBytes, maskBytes), maskStride);
    return finish(std::move(image), Transparency::Binary);
}

} // namespace quorvel
