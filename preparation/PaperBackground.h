// The paper's level across a page, as a scan sees it: light falling off
// towards the spine or a corner, a gutter's shadow, a yellowed sheet. Found
// on a coarse grid of blocks, each holding the light level of its paper, and
// read back between the blocks' centres, so that a page can be judged (or
// divided) against the paper around each of its pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace quorvel {

struct ScanGray;

struct PaperBackground {
    int columns = 1;
    int rows = 1;
    int blockSize = 1; // picture pixels per block side
    std::vector<std::uint8_t> light { 255 }; // each block's paper level, row by row, at least 1
    std::vector<std::uint8_t> shaded { 0 }; // 1: a dark block at the edge taken as the background

    int block(int column, int row) const
    {
        return light[std::size_t(row) * std::size_t(columns) + std::size_t(column)];
    }
    // The paper's level of each pixel of row `y` of a picture `width` wide,
    // interpolated between the blocks' centres, into `out` (width values).
    void levelsOfRow(int y, int width, std::uint8_t* out) const;
};

// The background from each block's light level (a high percentile of its
// pixels: the paper between the letters). Paper is reached from the
// lightest blocks in gradual steps; a block darker than that is full of ink
// or a picture and takes its neighbours' level, unless it lies near the edge
// of the page joined to it by such blocks and is not marked in `content`
// (one flag a block, or empty): a shadow or a scanner's border is the
// background there, so that it comes out as paper.
PaperBackground paperBackground(std::vector<std::uint8_t> blockLight, int columns, int rows, int blockSize,
    const std::vector<std::uint8_t>& content = {});

// The same on blocks of `gray` (in its pixels: blockSize is in grey pixels),
// each about a fortieth of its longer side; with `shadedEdges` false, dark
// blocks at the edge are not taken as the background either.
PaperBackground paperBackground(const ScanGray& gray, bool shadedEdges = true);

// 1 for each pixel of `gray` darker than `background`'s paper round it by
// what counts as ink there (see ScanGray::inkDelta).
std::vector<std::uint8_t> darkerThanPaper(const ScanGray& gray, const PaperBackground& background);

// The side of the blocks for a picture whose longer side is `side`.
int paperBlockSize(int side);

} // namespace quorvel
