#include "pictures/metafile/MetafileBitmap.h"

#include "pictures/ByteReader.h"
#include "pictures/dib/Dib.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace quorvel {

namespace {

struct DibShape {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool bottomUp = true;
};

DibShape shapeOf(std::span<const std::uint8_t> dib)
{
    ByteReader reader(dib);
    DibShape shape;
    const std::uint32_t headerSize = reader.u32();
    if (headerSize == 12) {
        shape.width = reader.u16();
        shape.height = reader.u16();
    } else {
        shape.width = reader.i32();
        const std::int32_t height = reader.i32();
        shape.bottomUp = height > 0;
        shape.height = std::abs(std::int64_t(height));
    }
    if (!reader.ok())
        return {};
    return shape;
}

QImage decodeWithin(std::span<const std::uint8_t> dib, std::int64_t bitsOffset, QRect source, SourceOrigin origin,
    std::int64_t maxPixels)
{
    const DibShape shape = shapeOf(dib);
    if (shape.width <= 0 || shape.height <= 0 || shape.width * shape.height > maxPixels)
        return {};
    const DecodeResult result = decodeDib(dib, { .bitsOffset = bitsOffset });
    if (!result.ok())
        return {};
    QImage image;
    if (auto raster = dynamic_cast<const RasterPicture*>(result.picture.get()))
        image = raster->image();
    else
        image = result.picture->render(result.picture->size());
    if (source.isEmpty() || source == image.rect())
        return image;
    if (shape.bottomUp && origin == SourceOrigin::FirstRow)
        source.moveTop(image.height() - source.top() - source.height());
    const QRect kept = source & image.rect();
    return kept.isEmpty() ? QImage() : image.copy(kept);
}

} // namespace

QRect sourceRect(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height)
{
    static constexpr std::int64_t limit = std::int64_t(1) << 28;
    auto clamp = [](std::int64_t value) { return int(std::clamp(value, -limit, limit)); };
    return QRect(clamp(x), clamp(y), clamp(width), clamp(height));
}

QImage decodeMetafileDib(std::span<const std::uint8_t> record, std::uint32_t infoOffset, std::uint32_t infoSize,
    std::uint32_t bitsOffset, std::uint32_t bitsSize, QRect source, SourceOrigin origin, std::int64_t maxPixels)
{
    const std::uint64_t size = record.size();
    if (infoSize == 0 || infoOffset > size || infoSize > size - infoOffset || bitsOffset > size
        || bitsSize > size - bitsOffset)
        return {};
    if (bitsOffset >= std::uint64_t(infoOffset) + infoSize)
        return decodeWithin(record.subspan(infoOffset, std::size_t(bitsOffset) + bitsSize - infoOffset),
            std::int64_t(bitsOffset) - infoOffset, source, origin, maxPixels);
    // Bits stored before the header: join the two parts.
    std::vector<std::uint8_t> joined(record.begin() + infoOffset, record.begin() + infoOffset + infoSize);
    joined.insert(joined.end(), record.begin() + bitsOffset, record.begin() + bitsOffset + bitsSize);
    return decodeWithin(joined, infoSize, source, origin, maxPixels);
}

QImage decodeMetafileDib(
    std::span<const std::uint8_t> packed, QRect source, SourceOrigin origin, std::int64_t maxPixels)
{
    return decodeWithin(packed, -1, source, origin, maxPixels);
}

} // namespace quorvel
