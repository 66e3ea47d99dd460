// A scan's grey levels on a reduced copy, for the detections of page
// preparation (gutter, skew, content): the paper's level, what counts as ink,
// and the ink that belongs to the page rather than to a dark border a
// scanner lid leaves at the edges.
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

namespace quorvel {

// The longest side of the reduced copy the detections look at: fine enough
// for a skew to 0.1 degree and a margin to a few tenths of a percent.
constexpr int kDetectionSide = 640;

// The longest side of the one reduced copy of a page that straightening and
// trimming share: finer, since a tenth of a degree moves a line's end by
// under two of its pixels.
constexpr int kPageScanSide = kDetectionSide * 3 / 2;

struct ScanGray {
    int width = 0;
    int height = 0;
    int factor = 1; // picture pixels per grey pixel, along each side
    std::vector<std::uint8_t> levels; // row by row
    int paper = 255; // the paper's level
    int inkDelta = 64; // a level this far from the paper's is ink

    int at(int x, int y) const { return levels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    bool isInk(int x, int y) const { return std::abs(at(x, y) - paper) > inkDelta; }
};

// The grey levels of `image` (not null) averaged over square blocks so that
// no side exceeds `largestSide` (a whole number of pixels per block).
ScanGray scanGray(const QImage& image, int largestSide = kDetectionSide);

// The paper's colour in `image`: the mean of the pixels at the paper's level.
QRgb paperColour(const QImage& image);

// The same from `gray`, a reduced copy of `image`: one pixel from the middle
// of each block whose level is the paper's.
QRgb paperColour(const QImage& image, const ScanGray& gray);

// 1 for each ink pixel of `gray` that belongs to the page: ink joined to the
// edge in a large patch (a scanner's dark border, a gutter's shadow at the
// edge) is left out; small ink at the edge (text cut by a crop) stays.
std::vector<std::uint8_t> pageInk(const ScanGray& gray);

} // namespace quorvel
