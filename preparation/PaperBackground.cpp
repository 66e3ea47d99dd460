#include "preparation/PaperBackground.h"

#include "preparation/ScanGray.h"

#include <algorithm>
#include <array>

namespace quorvel {

int paperBlockSize(int side)
{
    return std::max(4, side / 40);
}

PaperBackground paperBackground(std::vector<std::uint8_t> blockLight, int columns, int rows, int blockSize,
    const std::vector<std::uint8_t>& content)
{
    PaperBackground background;
    if (columns < 1 || rows < 1 || blockLight.size() != std::size_t(columns) * std::size_t(rows))
        return background;
    background.columns = columns;
    background.rows = rows;
    background.blockSize = std::max(1, blockSize);
    const std::size_t count = blockLight.size();
    const auto at = [columns](int x, int y) { return std::size_t(y) * std::size_t(columns) + std::size_t(x); };

    // The lightest paper: the level a twentieth of the blocks reach.
    std::vector<std::uint8_t> sorted = blockLight;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(count * 19 / 20), sorted.end());
    const int lightest = std::max(1, int(sorted[count * 19 / 20]));

    // 1: paper, reached from the lightest blocks by steps of at most a tenth
    // darker (light falling off is gradual; the edge of ink or a picture is not).
    std::vector<std::uint8_t> known(count, 0);
    std::vector<std::size_t> stack;
    for (std::size_t i = 0; i < count; ++i) {
        if (blockLight[i] * 10 >= lightest * 9)
            known[i] = 1, stack.push_back(i);
    }
    const auto reach = [&](std::size_t from, int x, int y) {
        const std::size_t to = at(x, y);
        if (!known[to] && blockLight[to] * 10 >= blockLight[from] * 9 && blockLight[to] * 5 >= lightest * 2)
            known[to] = 1, stack.push_back(to);
    };
    const auto spread = [&](const auto& step) {
        while (!stack.empty()) {
            const std::size_t index = stack.back();
            stack.pop_back();
            const int x = int(index % std::size_t(columns)), y = int(index / std::size_t(columns));
            if (x > 0)
                step(index, x - 1, y);
            if (x + 1 < columns)
                step(index, x + 1, y);
            if (y > 0)
                step(index, x, y - 1);
            if (y + 1 < rows)
                step(index, x, y + 1);
        }
    };
    spread(reach);
    const std::vector<std::uint8_t> paper = known;

    // Dark blocks joined to the edge within an eighth of the page (a shadow,
    // a scanner's border) are the background there, unless marked content.
    const int bandX = std::max(2, columns / 8), bandY = std::max(2, rows / 8);
    const auto inBand
        = [&](int x, int y) { return x < bandX || y < bandY || x >= columns - bandX || y >= rows - bandY; };
    const auto join = [&](std::size_t, int x, int y) {
        const std::size_t to = at(x, y);
        if (!known[to] && inBand(x, y) && (content.empty() || !content[to]))
            known[to] = 1, stack.push_back(to);
    };
    for (int x = 0; x < columns; ++x)
        join(0, x, 0), join(0, x, rows - 1);
    for (int y = 0; y < rows; ++y)
        join(0, 0, y), join(0, columns - 1, y);
    spread(join);
    background.shaded.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i)
        background.shaded[i] = known[i] && !paper[i] ? 1 : 0;

    // The rest (ink-filled blocks, pictures) take the mean of their known
    // neighbours, ring by ring.
    if (std::find(known.begin(), known.end(), 1) == known.end())
        std::fill(known.begin(), known.end(), 1); // nothing is paper: the page as it is
    std::vector<std::uint8_t> next = known;
    for (bool changed = true; changed;) {
        changed = false;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
                if (known[at(x, y)])
                    continue;
                int sum = 0, found = 0;
                for (int ny = std::max(0, y - 1); ny <= std::min(rows - 1, y + 1); ++ny) {
                    for (int nx = std::max(0, x - 1); nx <= std::min(columns - 1, x + 1); ++nx) {
                        if (known[at(nx, ny)])
                            sum += blockLight[at(nx, ny)], ++found;
                    }
                }
                if (found > 0) {
                    blockLight[at(x, y)] = std::uint8_t(sum / found);
                    next[at(x, y)] = 1;
                    changed = true;
                }
            }
        }
        known = next;
    }
    background.light = std::move(blockLight);
    return background;
}

PaperBackground paperBackground(const ScanGray& gray, bool shadedEdges)
{
    const int size = paperBlockSize(std::max(gray.width, gray.height));
    const int columns = (gray.width + size - 1) / size, rows = (gray.height + size - 1) / size;
    std::vector<std::uint8_t> light(std::size_t(columns) * std::size_t(rows));
    std::array<int, 256> histogram {};
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            histogram.fill(0);
            const int right = std::min(gray.width, (column + 1) * size),
                      bottom = std::min(gray.height, (row + 1) * size);
            int pixels = 0;
            for (int y = row * size; y < bottom; ++y) {
                for (int x = column * size; x < right; ++x, ++pixels)
                    ++histogram[std::size_t(gray.at(x, y))];
            }
            // The level a tenth of the block's pixels are lighter than.
            int level = 255;
            for (int above = 0; level > 0 && (above += histogram[std::size_t(level)]) * 10 < pixels;)
                --level;
            light[std::size_t(row) * std::size_t(columns) + std::size_t(column)] = std::uint8_t(level);
        }
    }
    const std::vector<std::uint8_t> content(shadedEdges ? 0 : light.size(), 1);
    return paperBackground(std::move(light), columns, rows, size, content);
}

std::vector<std::uint8_t> darkerThanPaper(const ScanGray& gray, const PaperBackground& background)
{
    std::vector<std::uint8_t> dark(gray.levels.size());
    std::vector<std::uint8_t> paper(std::size_t(gray.width));
    for (int y = 0; y < gray.height; ++y) {
        background.levelsOfRow(y, gray.width, paper.data());
        for (int x = 0; x < gray.width; ++x) {
            const int local = paper[std::size_t(x)];
            dark[std::size_t(y) * std::size_t(gray.width) + std::size_t(x)]
                = gray.at(x, y) + std::max(40, local / 4) < local ? 1 : 0;
        }
    }
    return dark;
}

void PaperBackground::levelsOfRow(int y, int width, std::uint8_t* out) const
{
    // Block centres lie at (i + 1/2) blocks; positions in 256ths of a block,
    // along the row in 2^24ths, so that no pixel needs a division.
    const int py = std::clamp(((2 * y + 1) * 128) / blockSize - 128, 0, (rows - 1) * 256);
    const int r0 = py >> 8, r1 = std::min(rows - 1, r0 + 1), ty = py & 255;
    // A block's level on this row, in 256ths of a level.
    const auto between = [&](int column) { return block(column, r0) * (256 - ty) + block(column, r1) * ty; };
    const std::int64_t step = (std::int64_t(1) << 24) / blockSize;
    std::int64_t position = step / 2 - (std::int64_t(1) << 23);
    int column = 0;
    int current = between(0), following = between(std::min(1, columns - 1));
    for (int x = 0; x < width; ++x, position += step) {
        const int px = std::clamp(int(position >> 16), 0, (columns - 1) * 256);
        while ((px >> 8) > column) {
            ++column;
            current = following;
            following = between(std::min(column + 1, columns - 1));
        }
        const int tx = px & 255;
        out[x] = std::uint8_t((current * (256 - tx) + following * tx) >> 16);
    }
}

} // namespace quorvel
