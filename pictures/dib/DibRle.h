// Run-length encoded DIB bits (BI_RLE8 and BI_RLE4).
#pragma once

#include "pictures/dib/DibLayout.h"

#include <QImage>
#include <QString>
#include <vector>

namespace quorvel {

// Decodes `bits` into `image` (ARGB32, width x height of `layout`, filled
// transparent beforehand), or with a null `image` only checks them, so a
// broken stream fails before any pixel memory is taken. `palette` holds
// 2^bitCount colours. Pixels that a delta skips stay transparent. Runs that
// cross the end of a row, deltas that leave the picture and data that end
// before the last row fail with a message; data that stops after the last
// row without an end mark is fine.
QString decodeDibRle(
    std::span<const std::uint8_t> bits, const DibLayout& layout, std::span<const QRgb> palette, QImage* image);

// Where a row's data starts in the stream: the offset and the column of its
// first pixel. A row that a delta skips or the data never reaches has none.
struct RleRowStart {
    static constexpr std::size_t kNone = std::size_t(-1);
    std::size_t offset = kNone;
    int x = 0;
};

// The check of decodeDibRle that also finds each stored row's start (in
// stored order, bottom-up unless layout.topDown), so the rows can then be
// decoded one at a time in any order.
QString findDibRleRows(std::span<const std::uint8_t> bits, const DibLayout& layout, std::vector<RleRowStart>& starts);

// Decodes stored row `row` of checked bits into `pixels` (width entries,
// filled transparent beforehand).
void decodeDibRleRow(std::span<const std::uint8_t> bits, const DibLayout& layout, std::span<const QRgb> palette,
    int row, const RleRowStart& start, QRgb* pixels);

} // namespace quorvel
