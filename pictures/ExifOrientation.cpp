#include "pictures/ExifOrientation.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

namespace {

// Segments before the first scan: camera files have a handful (APP0, APP1,
// several APP2 for ICC profiles and preview images, tables).
constexpr int kMaxJpegSegments = 256;
// Directories that claim more entries are damaged.
constexpr std::uint32_t kMaxIfdEntries = 1024;
constexpr std::uint16_t kOrientationTag = 0x0112;
// The integer types a camera may give the orientation entry; signed ones
// read as unsigned, so a negative value is out of range like any other.
constexpr std::uint16_t kTypeByte = 1;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;
constexpr std::uint16_t kTypeSignedShort = 8;
constexpr std::uint16_t kTypeSignedLong = 9;

// Reads numbers at checked offsets in either byte order; any read past the
// end yields 0 and a sticky failure.
class OrderedReader {
public:
    OrderedReader(std::span<const std::uint8_t> bytes, bool bigEndian)
        : bytes_(bytes)
        , bigEndian_(bigEndian)
    {
    }

    bool ok() const { return ok_; }
    std::size_t size() const { return bytes_.size(); }

    std::uint8_t u8(std::size_t at) { return std::uint8_t(read(at, 1)); }
    std::uint16_t u16(std::size_t at) { return std::uint16_t(read(at, 2)); }
    std::uint32_t u32(std::size_t at) { return std::uint32_t(read(at, 4)); }

private:
    std::uint32_t read(std::size_t at, std::size_t width)
    {
        if (at > bytes_.size() || width > bytes_.size() - at) {
            ok_ = false;
            return 0;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const std::uint32_t byte = bytes_[at + i];
            value |= bigEndian_ ? byte << (8 * (width - 1 - i)) : byte << (8 * i);
        }
        return value;
    }

    std::span<const std::uint8_t> bytes_;
    bool bigEndian_;
    bool ok_ = true;
};

int validOrientation(std::uint32_t value)
{
    return value >= 1 && value <= 8 ? int(value) : kUpright;
}

} // namespace

int tiffOrientation(std::span<const std::uint8_t> tiff)
{
    if (tiff.size() < 8)
        return kUpright;
    bool bigEndian = false;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        bigEndian = false;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else
        return kUpright;
    OrderedReader reader(tiff, bigEndian);
    if (reader.u16(2) != 42)
        return kUpright;
    const std::uint32_t ifd = reader.u32(4);
    if (ifd < 8)
        return kUpright;
    const std::uint32_t count = reader.u16(ifd);
    if (!reader.ok() || count > kMaxIfdEntries)
        return kUpright;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = std::size_t(ifd) + 2 + std::size_t(i) * 12;
        const std::uint16_t tag = reader.u16(entry);
        const std::uint16_t type = reader.u16(entry + 2);
        const std::uint32_t values = reader.u32(entry + 4);
        if (!reader.ok())
            return kUpright;
        if (tag != kOrientationTag)
            continue;
        // One value, held in the entry itself (left-justified).
        if (values != 1)
            return kUpright;
        switch (type) {
        case kTypeByte:
            return validOrientation(reader.u8(entry + 8));
        case kTypeShort:
        case kTypeSignedShort:
            return validOrientation(reader.u16(entry + 8));
        case kTypeLong:
        case kTypeSignedLong:
            return validOrientation(reader.u32(entry + 8));
        default:
            return kUpright;
        }
    }
    return kUpright;
}

int jpegOrientation(std::span<const std::uint8_t> jpeg)
{
    if (jpeg.size() < 4 || jpeg[0] != 0xff || jpeg[1] != 0xd8)
        return kUpright;
    std::size_t pos = 2;
    for (int segment = 0; segment < kMaxJpegSegments; ++segment) {
        // A marker: 0xff, any fill bytes 0xff, then its code.
        if (pos >= jpeg.size() || jpeg[pos] != 0xff)
            return kUpright;
        while (pos < jpeg.size() && jpeg[pos] == 0xff)
            ++pos;
        if (pos >= jpeg.size())
            return kUpright;
        const std::uint8_t code = jpeg[pos++];
        if (code == 0xda || code == 0xd9) // the scan (or the end) comes before any Exif segment
            return kUpright;
        if (code == 0x01 || (code >= 0xd0 && code <= 0xd7))
            continue; // markers without a length
        if (jpeg.size() - pos < 2)
            return kUpright;
        const std::size_t length = std::size_t(jpeg[pos]) << 8 | jpeg[pos + 1];
        if (length < 2 || length > jpeg.size() - pos)
            return kUpright;
        const auto payload = jpeg.subspan(pos + 2, length - 2);
        static constexpr std::uint8_t kExif[] = { 'E', 'x', 'i', 'f', 0, 0 };
        if (code == 0xe1 && payload.size() >= sizeof kExif && std::memcmp(payload.data(), kExif, sizeof kExif) == 0)
            return tiffOrientation(payload.subspan(sizeof kExif));
        pos += length;
    }
    return kUpright;
}

bool swapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

QSize uprightSize(QSize stored, int orientation)
{
    return swapsSides(orientation) ? stored.transposed() : stored;
}

DecodeRequest storedRequest(const DecodeRequest& request, int orientation)
{
    DecodeRequest stored = request;
    if (request.drawSize && swapsSides(orientation)) {
        stored.drawSize
            = [drawSize = request.drawSize](QSize nominal) { return drawSize(nominal.transposed()).transposed(); };
    }
    return stored;
}

QImage uprightImage(QImage stored, int orientation)
{
    if (orientation < 2 || orientation > 8 || stored.isNull())
        return stored;
    if (stored.depth() != 32)
        stored = std::move(stored).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!swapsSides(orientation))
        return std::move(stored).mirrored(orientation != 4, orientation != 2);

    // Source pixel (x, y) of a w x h picture lands at (u, v) of the h x w
    // result; copied in tiles so both sides stay in the cache.
    const int w = stored.width();
    const int h = stored.height();
    QImage upright(h, w, stored.format());
    if (upright.isNull())
        return upright;
    const bool flipU = orientation == 6 || orientation == 7;
    const bool flipV = orientation == 7 || orientation == 8;
    auto* out = reinterpret_cast<QRgb*>(upright.bits());
    const qsizetype outStride = upright.bytesPerLine() / 4;
    constexpr int kTile = 64;
    for (int tileY = 0; tileY < h; tileY += kTile) {
        const int endY = std::min(tileY + kTile, h);
        for (int tileX = 0; tileX < w; tileX += kTile) {
            const int endX = std::min(tileX + kTile, w);
            for (int y = tileY; y < endY; ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(stored.constScanLine(y));
                const int u = flipU ? h - 1 - y : y;
                for (int x = tileX; x < endX; ++x) {
                    const int v = flipV ? w - 1 - x : x;
                    out[qsizetype(v) * outStride + u] = row[x];
                }
            }
        }
    }
    return upright;
}

DecodeResult uprightPicture(DecodeResult stored, int orientation, const char* format)
{
    if (!stored.ok() || orientation < 2 || orientation > 8)
        return stored;
    const auto* raster = dynamic_cast<const RasterPicture*>(stored.picture.get());
    if (!raster)
        return stored;
    QImage pixels = raster->image();
    const QSize nominal = raster->size();
    stored.picture.reset(); // the pixels are held once now, so mirrors work in place
    QImage upright = uprightImage(std::move(pixels), orientation);
    if (upright.isNull())
        return DecodeResult::failure(QStringLiteral("%1: out of memory").arg(QLatin1String(format)));
    return DecodeResult::success(
        std::make_shared<RasterPicture>(std::move(upright), uprightSize(nominal, orientation)));
}

} // namespace quorvel
