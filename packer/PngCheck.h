// Structural check of a page file: a PNG 480 pixels wide and 1 to 480 high.
// The image data is not decoded; the chunk layout is walked from the
// signature to IEND with every CRC checked.
#pragma once

#include <cstdint>
#include <span>

namespace quorvel::packer {

constexpr std::uint32_t kPageWidth = 480;
constexpr std::uint32_t kMaxPageHeight = 480;

struct PngSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The signature and the header chunk: what a page's size is read from.
constexpr std::size_t kPngHeadBytes = 8 + 12 + 13;

// Returns the picture's size; throws PackError naming the first fault.
PngSize checkPagePng(std::span<const unsigned char> bytes);

// Checks only the signature and the header chunk at the start of `bytes`
// (at least kPngHeadBytes) and returns the size they give.
PngSize checkPageHead(std::span<const unsigned char> bytes);

} // namespace quorvel::packer
