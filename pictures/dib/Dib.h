// Device-independent bitmaps as they appear inside BMP files, icons and
// metafile records.
#pragma once

#include "pictures/Decoder.h"

namespace quorvel {

struct DibOptions {
    // Offset of the pixel bits from the start of `dib`; -1: right after the
    // header, bit-field masks and colour table.
    std::int64_t bitsOffset = -1;
    // An icon or cursor image: the header's height covers the colour bits and
    // the AND mask; the picture is half as high and the mask makes it
    // transparent.
    bool iconWithMask = false;
    // The request of a picture file: its draw size (a large picture drawn
    // smaller is decoded row by row) and memory budget.
    const DecodeRequest* request = nullptr;
};

// Decodes a DIB: a BITMAPINFOHEADER family or OS/2 core header, optional
// masks and colour table, then the bits.
DecodeResult decodeDib(std::span<const std::uint8_t> dib, const DibOptions& options = {});

} // namespace quorvel
