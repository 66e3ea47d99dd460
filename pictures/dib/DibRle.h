// Run-length encoded DIB bits (BI_RLE8 and BI_RLE4).
#pragma once

#include "pictures/dib/DibLayout.h"

#include <QImage>
#include <QString>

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

} // namespace quorvel
