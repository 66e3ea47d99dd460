// Camera orientation: reading the EXIF/TIFF orientation tag and turning
// decoded pixels upright. The tag is read by hand because it is one integer in
// the first directory and libexif would bring a whole parser for it; every
// offset is checked and every loop bounded, and anything damaged or hostile
// reads as orientation 1 (never a failed picture).
#pragma once

#include "pictures/Decoder.h"

#include <QImage>
#include <QSize>
#include <cstdint>
#include <span>

namespace quorvel {

// Orientations as EXIF and TIFF number them: 1 upright, 2 mirrored, 3 turned
// half round, 4 flipped, 5 transposed, 6 turned a quarter clockwise to be
// upright, 7 transversed, 8 turned a quarter anticlockwise to be upright.
constexpr int kUpright = 1;

// The orientation in a JPEG file's first "Exif\0\0" APP1 segment; 1 when it
// has none or it is damaged.
int jpegOrientation(std::span<const std::uint8_t> jpeg);

// The orientation tag (0x0112) of the first directory of a TIFF-structured
// block ("II*\0" or "MM\0*" header, as inside an Exif segment); 1 when it has
// none or it is damaged.
int tiffOrientation(std::span<const std::uint8_t> tiff);

// Orientations 5 to 8 swap width and height.
bool swapsSides(int orientation);
QSize uprightSize(QSize stored, int orientation);

// The request as the stored (not yet upright) picture sees it: its draw size
// is asked with the upright size and turned back.
DecodeRequest storedRequest(const DecodeRequest& request, int orientation);

// The 32-bit pixels turned upright; mirrors happen in place, the other turns
// take one copy of the pixels. Null when that copy could not be had.
QImage uprightImage(QImage stored, int orientation);

// A decoded raster picture turned upright, reporting its upright nominal
// size; "<format>: out of memory" when the turn could not be had.
DecodeResult uprightPicture(DecodeResult stored, int orientation, const char* format);

} // namespace quorvel
