#include "preparation/Trim.h"

#include "preparation/Deskew.h"
#include "preparation/PaperBackground.h"
#include "preparation/ScanGray.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace quorvel {

namespace {

// The ink of one cell of a coarse grid: its pixels' bounding box.
struct Cell {
    int left = 0, top = 0, right = -1, bottom = -1; // right < left: no ink

    bool inked() const { return right >= left; }
    void add(int x, int y)
    {
        if (!inked()) {
            left = right = x, top = bottom = y;
            return;
        }
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
};

} // namespace

QRect contentBox(const QImage& page)
{
    if (page.isNull())
        return {};
    const ScanGray gray = scanGray(page, kPageScanSide);
    return contentBox(gray, pageInk(gray), page.size(), 0);
}

QRect contentBox(const ScanGray& gray, const std::vector<std::uint8_t>& ink, QSize size, double degrees)
{
    // Cells of a two-hundredth of the width; ink two cells apart joins.
    const int cellSize = std::max(1, std::max(gray.width, gray.height) / 200);
    const int cellsX = (gray.width + cellSize - 1) / cellSize, cellsY = (gray.height + cellSize - 1) / cellSize;
    std::vector<std::size_t> cellColumn(std::size_t(gray.width)); // no division per pixel
    for (int x = 0; x < gray.width; ++x)
        cellColumn[std::size_t(x)] = std::size_t(x / cellSize);
    const auto cellOf
        = [&](int x, int y) { return std::size_t(y / cellSize) * std::size_t(cellsX) + cellColumn[std::size_t(x)]; };
    // Only ink darker than the paper round it: the fringe of a gutter's
    // shadow, or of light falling off towards it, is paper.
    const std::vector<std::uint8_t> dark = darkerThanPaper(gray, paperBackground(gray));
    std::vector<Cell> cells(std::size_t(cellsX) * std::size_t(cellsY));
    for (int y = 0; y < gray.height; ++y) {
        for (int x = 0; x < gray.width; ++x) {
            const std::size_t at = std::size_t(y) * std::size_t(gray.width) + std::size_t(x);
            if (ink[at] && dark[at])
                cells[cellOf(x, y)].add(x, y);
        }
    }
    // Patches of joined cells; 1 marks a cell seen, 2 one of a patch larger than dust.
    const int speck = std::max(2, gray.width / 100);
    std::vector<std::uint8_t> seen(cells.size(), 0);
    std::vector<std::size_t> stack, patchCells;
    bool anyContent = false;
    for (std::size_t seed = 0; seed < cells.size(); ++seed) {
        if (seen[seed] || !cells[seed].inked())
            continue;
        Cell patch;
        patchCells.clear();
        stack.assign(1, seed);
        seen[seed] = 1;
        while (!stack.empty()) {
            const std::size_t at = stack.back();
            stack.pop_back();
            patchCells.push_back(at);
            const Cell& cell = cells[at];
            patch.add(cell.left, cell.top);
            patch.add(cell.right, cell.bottom);
            const int cx = int(at % std::size_t(cellsX)), cy = int(at / std::size_t(cellsX));
            for (int ny = std::max(0, cy - 2); ny <= std::min(cellsY - 1, cy + 2); ++ny) {
                for (int nx = std::max(0, cx - 2); nx <= std::min(cellsX - 1, cx + 2); ++nx) {
                    const std::size_t next = std::size_t(ny) * std::size_t(cellsX) + std::size_t(nx);
                    if (!seen[next] && cells[next].inked()) {
                        seen[next] = 1;
                        stack.push_back(next);
                    }
                }
            }
        }
        if (std::max(patch.right - patch.left, patch.bottom - patch.top) + 1 <= speck)
            continue; // dust
        anyContent = true;
        for (const std::size_t at : patchCells)
            seen[at] = 2;
    }
    if (!anyContent)
        return {};

    // Each ink block of the content, where it lands on the straightened
    // canvas: its centre turned, and half its turned extent round it.
    const int f = gray.factor;
    const QTransform turn = straighteningTransform(size, degrees);
    const QSize canvas = straightenedSize(size, degrees);
    const double radians = degrees * std::numbers::pi / 180.0;
    const double reach = f / 2.0 * (std::abs(std::cos(radians)) + std::abs(std::sin(radians)));
    double left = canvas.width(), top = canvas.height(), right = 0, bottom = 0;
    const auto take = [&](int x, int y) {
        // A block's right and lower ends stop at the page's.
        const double x0 = x * f, x1 = std::min(size.width(), (x + 1) * f);
        const double y0 = y * f, y1 = std::min(size.height(), (y + 1) * f);
        const QPointF centre = turn.map(QPointF((x0 + x1) / 2, (y0 + y1) / 2));
        const double rx = degrees == 0 ? (x1 - x0) / 2 : reach, ry = degrees == 0 ? (y1 - y0) / 2 : reach;
        left = std::min(left, centre.x() - rx), right = std::max(right, centre.x() + rx);
        top = std::min(top, centre.y() - ry), bottom = std::max(bottom, centre.y() + ry);
    };
    // Turning moves the points of a row in one direction along each axis, so
    // a row's first and last content blocks hold its extremes.
    const auto isContent = [&](int x, int y) {
        const std::size_t at = std::size_t(y) * std::size_t(gray.width) + std::size_t(x);
        return ink[at] && dark[at] && seen[cellOf(x, y)] == 2;
    };
    for (int y = 0; y < gray.height; ++y) {
        int first = 0;
        while (first < gray.width && !isContent(first, y))
            ++first;
        if (first == gray.width)
            continue;
        int last = gray.width - 1;
        while (!isContent(last, y))
            --last;
        take(first, y);
        take(last, y);
    }
    const int l = std::clamp(int(std::floor(left + 1e-9)), 0, canvas.width() - 1);
    const int t = std::clamp(int(std::floor(top + 1e-9)), 0, canvas.height() - 1);
    const int r = std::clamp(int(std::ceil(right - 1e-9)), l + 1, canvas.width());
    const int b = std::clamp(int(std::ceil(bottom - 1e-9)), t + 1, canvas.height());
    return QRect(l, t, r - l, b - t);
}

void clearBorder(QImage& page, QRgb paper)
{
    if (page.isNull())
        return;
    const ScanGray gray = scanGray(page, kPageScanSide);
    clearBorder(page, gray, pageInk(gray), paper);
}

void clearBorder(QImage& page, const ScanGray& gray, const std::vector<std::uint8_t>& ink, QRgb paper)
{
    // Light falling off towards an edge is no border: only what is darker
    // than the paper reached from the page's lightest.
    const std::vector<std::uint8_t> dark = darkerThanPaper(gray, paperBackground(gray, false));
    const int f = gray.factor;
    for (int y = 0; y < gray.height; ++y) {
        for (int x = 0; x < gray.width; ++x) {
            const std::size_t at = std::size_t(y) * std::size_t(gray.width) + std::size_t(x);
            if (!gray.isInk(x, y) || ink[at] || !dark[at])
                continue;
            // The block, and the last pixels a whole number of blocks leaves out.
            const int right = x + 1 == gray.width ? page.width() : (x + 1) * f;
            const int bottom = y + 1 == gray.height ? page.height() : (y + 1) * f;
            for (int py = y * f; py < bottom; ++py) {
                auto* line = reinterpret_cast<QRgb*>(page.scanLine(py));
                std::fill(line + x * f, line + right, paper);
            }
        }
    }
}

QImage trimmed(const QImage& page, QRgb paper)
{
    return straightenedContent(page, 0, contentBox(page), paper);
}

QImage straightenedContent(const QImage& page, double degrees, const QRect& box, QRgb paper)
{
    if (box.isEmpty())
        return straighten(page, degrees, paper);
    return straightenedPart(page, degrees, box, std::max(1, int(std::lround(box.width() * 0.02))), paper);
}

} // namespace quorvel
