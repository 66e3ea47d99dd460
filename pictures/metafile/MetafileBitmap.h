// Bitmaps embedded in metafile records.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <span>

namespace quorvel {

// Where a record's source rectangle counts y from: the top of the picture
// (blits from a device context), or the DIB's first stored row (the DIB
// records: the bottom row of a bottom-up DIB).
enum class SourceOrigin { Top, FirstRow };

// Decodes the DIB in `record` whose header (with colour table) lies at
// `infoOffset` (`infoSize` bytes) and whose pixel bits at `bitsOffset`
// (`bitsSize` bytes), all checked against the record, and crops it to the
// source rectangle `source`. An empty `source` keeps the whole picture.
// Returns a null image when the bitmap cannot be decoded or exceeds
// `maxPixels`.
QImage decodeMetafileDib(std::span<const std::uint8_t> record, std::uint32_t infoOffset, std::uint32_t infoSize,
    std::uint32_t bitsOffset, std::uint32_t bitsSize, QRect source, SourceOrigin origin, std::int64_t maxPixels);

// A source rectangle from record fields, clamped so that QRect's own
// arithmetic cannot overflow.
QRect sourceRect(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height);

// A DIB that follows its header directly, as in WMF records.
QImage decodeMetafileDib(
    std::span<const std::uint8_t> packed, QRect source, SourceOrigin origin, std::int64_t maxPixels);

} // namespace quorvel
