#include "pictures/dib/DibLayout.h"

#include "pictures/ByteReader.h"
#include "pictures/Decoder.h"

#include <algorithm>
#include <bit>
#include <climits>

namespace quorvel {

namespace {

enum HeaderKind { CoreHeader, Os2Header, InfoHeader };

// Compression codes of the info header family.
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5, kAlphaBitFields = 6;

bool headerKindOf(std::uint32_t size, HeaderKind& kind)
{
    switch (size) {
    case 12:
        kind = CoreHeader;
        return true;
    case 16:
    case 64:
        kind = Os2Header;
        return true;
    case 40:
    case 52:
    case 56:
    case 108:
    case 124:
        kind = InfoHeader;
        return true;
    default:
        return false;
    }
}

// A usable channel mask is one run of set bits.
bool isContiguous(std::uint32_t mask)
{
    const std::uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

QString checkMasks(const std::array<std::uint32_t, 4>& masks, int bitCount)
{
    for (int i = 0; i < 3; ++i) {
        if (masks[i] == 0)
            return QStringLiteral("A colour mask of the bitmap is zero.");
    }
    for (std::uint32_t mask : masks) {
        if (mask != 0 && !isContiguous(mask))
            return QStringLiteral("A colour mask of the bitmap is not one run of bits (0x%1).")
                .arg(mask, 8, 16, QLatin1Char('0'));
        if (bitCount == 16 && mask > 0xFFFF)
            return QStringLiteral("A colour mask of the bitmap does not fit a 16-bit pixel (0x%1).")
                .arg(mask, 8, 16, QLatin1Char('0'));
    }
    return {};
}

QString encodingOf(HeaderKind kind, std::uint32_t compression, int bitCount, DibEncoding& encoding)
{
    if (kind == Os2Header && (compression == 3 || compression == 4))
        return QStringLiteral("OS/2 Huffman and 24-bit RLE bitmaps are not supported.");
    switch (compression) {
    case kRgb:
        encoding = DibEncoding::Rgb;
        if (bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32)
            return {};
        break;
    case kRle8:
        encoding = DibEncoding::Rle8;
        if (bitCount == 8)
            return {};
        break;
    case kRle4:
        encoding = DibEncoding::Rle4;
        if (bitCount == 4)
            return {};
        break;
    case kBitFields:
    case kAlphaBitFields:
        encoding = DibEncoding::BitFields;
        if (bitCount == 16 || bitCount == 32)
            return {};
        break;
    case kJpeg:
    case kPng:
        return QStringLiteral("Bitmaps holding JPEG or PNG data are not supported.");
    default:
        return QStringLiteral("The bitmap's compression %1 is not supported.").arg(compression);
    }
    return QStringLiteral("The bitmap's bit depth %1 is not supported with compression %2.")
        .arg(bitCount)
        .arg(compression);
}

} // namespace

std::uint64_t dibRowStride(std::uint64_t width, int bitCount)
{
    return (width * std::uint64_t(bitCount) + 31) / 32 * 4;
}

QString readDibLayout(std::span<const std::uint8_t> dib, bool iconWithMask, std::int64_t bitsOffset, DibLayout& layout)
{
    ByteReader reader(dib);
    const std::uint32_t headerSize = reader.u32();
    if (!reader.ok())
        return QStringLiteral("The bitmap header is cut short.");
    HeaderKind kind;
    if (!headerKindOf(headerSize, kind))
        return QStringLiteral("The bitmap header size %1 is not supported.").arg(headerSize);
    if (headerSize > dib.size())
        return QStringLiteral("The bitmap header is cut short.");

    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t colorsUsed = 0;
    if (kind == CoreHeader) {
        width = reader.u16();
        height = reader.u16();
        reader.u16(); // planes
        layout.bitCount = reader.u16();
    } else {
        // Fields past a short OS/2 header read as zero.
        std::array<std::uint8_t, 124> padded {};
        std::copy_n(dib.begin(), headerSize, padded.begin());
        ByteReader fields(padded, 4);
        width = fields.i32();
        height = fields.i32();
        fields.u16(); // planes
        layout.bitCount = fields.u16();
        compression = fields.u32();
        fields.skip(12); // image size, resolution
        colorsUsed = fields.u32();
        if (kind == InfoHeader && headerSize >= 52) {
            fields.seek(40);
            for (int i = 0; i < (headerSize >= 56 ? 4 : 3); ++i)
                layout.masks[i] = fields.u32();
        }
    }

    if (height == INT_MIN)
        return QStringLiteral("The bitmap height is invalid.");
    layout.topDown = height < 0;
    height = height < 0 ? -height : height;
    if (iconWithMask)
        height /= 2;
    if (QString error = checkRasterSize(width, height); !error.isEmpty())
        return error;
    layout.width = int(width);
    layout.height = int(height);

    if (QString error = encodingOf(kind, compression, layout.bitCount, layout.encoding); !error.isEmpty())
        return error;
    if (iconWithMask && layout.encoding != DibEncoding::Rgb && layout.encoding != DibEncoding::BitFields)
        return QStringLiteral("Compressed icon bitmaps are not supported.");

    std::size_t tableStart = headerSize;
    if (layout.encoding == DibEncoding::BitFields) {
        if (headerSize == 40) {
            const int count = compression == kAlphaBitFields ? 4 : 3;
            ByteReader masks(dib, headerSize);
            for (int i = 0; i < count; ++i)
                layout.masks[i] = masks.u32();
            if (!masks.ok())
                return QStringLiteral("The bitmap's colour masks are cut short.");
            tableStart += 4 * count;
        }
    } else if (layout.bitCount == 16) {
        layout.masks = { 0x7C00, 0x03E0, 0x001F, 0 };
    } else if (layout.bitCount == 32) {
        // The fourth byte is alpha only in icons; elsewhere it is padding.
        layout.masks = { 0xFF0000, 0xFF00, 0xFF, iconWithMask ? 0xFF000000u : 0 };
    } else {
        layout.masks = {};
    }
    if (layout.bitCount == 16 || layout.bitCount == 32) {
        if (QString error = checkMasks(layout.masks, layout.bitCount); !error.isEmpty())
            return error;
    }

    layout.paletteOffset = tableStart;
    layout.paletteEntrySize = kind == CoreHeader ? 3 : 4;
    layout.paletteEntries = 0;
    if (layout.bitCount <= 8) {
        const std::uint32_t maxEntries = 1u << layout.bitCount;
        if (colorsUsed > maxEntries)
            return QStringLiteral("The colour table claims %1 entries; a %2-bit bitmap has at most %3.")
                .arg(colorsUsed)
                .arg(layout.bitCount)
                .arg(maxEntries);
        layout.paletteEntries = colorsUsed != 0 ? colorsUsed : maxEntries;
    }
    const std::uint64_t declaredTableBytes = layout.bitCount <= 8
        ? std::uint64_t(layout.paletteEntries) * layout.paletteEntrySize
        : std::uint64_t(colorsUsed) * 4;

    if (bitsOffset >= 0) {
        if (std::uint64_t(bitsOffset) < tableStart)
            return QStringLiteral("The pixel data offset points into the bitmap header.");
        if (std::uint64_t(bitsOffset) >= dib.size())
            return QStringLiteral("The pixel data starts past the end of the data.");
        // A table may be shorter than declared when the bits follow early.
        const std::uint64_t room = std::uint64_t(bitsOffset) - tableStart;
        layout.paletteEntries
            = std::size_t(std::min<std::uint64_t>(layout.paletteEntries, room / layout.paletteEntrySize));
        layout.bitsOffset = std::size_t(bitsOffset);
    } else {
        if (tableStart + declaredTableBytes > dib.size())
            return QStringLiteral("The colour table runs past the end of the data.");
        layout.bitsOffset = std::size_t(tableStart + declaredTableBytes);
        if (layout.bitsOffset >= dib.size())
            return QStringLiteral("The bitmap holds no pixel data.");
    }
    if (layout.bitCount <= 8 && layout.paletteEntries == 0)
        return QStringLiteral("The bitmap has no colour table.");
    if (tableStart + layout.paletteEntries * layout.paletteEntrySize > dib.size())
        return QStringLiteral("The colour table runs past the end of the data.");
    return {};
}

} // namespace quorvel
