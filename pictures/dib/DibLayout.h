// The checked layout of a device-independent bitmap: everything the pixel
// decoder needs, read from the header before any pixel memory is allocated.
#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvel {

enum class DibEncoding { Rgb, Rle8, Rle4, BitFields };

struct DibLayout {
    int width = 0;
    int height = 0; // rows of the picture; for an icon half the header's height
    bool topDown = false;
    int bitCount = 0;
    DibEncoding encoding = DibEncoding::Rgb;
    // Red, green, blue and alpha masks for 16 and 32 bpp (alpha may be 0).
    std::array<std::uint32_t, 4> masks {};
    std::size_t paletteOffset = 0;
    std::size_t paletteEntries = 0; // entries stored in the file (bpp <= 8)
    std::size_t paletteEntrySize = 4; // 3 for the OS/2 core header
    std::size_t bitsOffset = 0; // where the pixel bits start, < dib.size()
};

// Reads and checks the header of `dib`, returning the first fault as a
// message, or an empty string with `layout` filled. `bitsOffset` as in
// DibOptions. The colour table is checked against the bytes that are there;
// the bits are not looked at.
QString readDibLayout(std::span<const std::uint8_t> dib, bool iconWithMask, std::int64_t bitsOffset, DibLayout& layout);

// Bytes of one row of `width` pixels at `bitCount`, padded to 4 bytes.
std::uint64_t dibRowStride(std::uint64_t width, int bitCount);

} // namespace quorvel
