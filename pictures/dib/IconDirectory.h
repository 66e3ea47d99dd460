// The directory of an icon or cursor file and the choice of its best image.
// Shared by the ICO decoder and the animated-cursor decoder, whose frames
// are whole icon files.
#pragma once

#include "pictures/Decoder.h"

#include <QString>
#include <vector>

namespace quorvel {

struct IconEntry {
    int width = 0; // 1..256
    int height = 0;
    int bitDepth = 0; // from the embedded image's header where it has one
    bool png = false;
    std::span<const std::uint8_t> data;
};

// Reads and checks the directory: reserved 0, type 1 (icon) or 2 (cursor),
// at least one entry, every entry's data inside `file`.
QString readIconDirectory(std::span<const std::uint8_t> file, std::vector<IconEntry>& entries);

// The index of the largest image, then the one with the most bits per pixel;
// the first of equals. `entries` must not be empty.
std::size_t bestIconEntry(std::span<const IconEntry> entries);

// Decodes the best image of an icon or cursor file under the draw size,
// memory budget and cancel check of `request` (whose bytes may be another
// file's, an animated cursor's). Messages carry no format prefix.
DecodeResult decodeIconFile(std::span<const std::uint8_t> file, const DecodeRequest& request);

} // namespace quorvel
