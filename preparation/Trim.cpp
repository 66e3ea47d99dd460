#include "preparation/Trim.h"

#include "preparation/ScanGray.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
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
    const ScanGray gray = scanGray(page, kDetectionSide);
    const std::vector<std::uint8_t> ink = pageInk(gray);
    // Cells of a two-hundredth of the width; ink two cells apart joins.
    const int cellSize = std::max(1, std::max(gray.width, gray.height) / 200);
    const int cellsX = (gray.width + cellSize - 1) / cellSize, cellsY = (gray.height + cellSize - 1) / cellSize;
    std::vector<Cell> cells(std::size_t(cellsX) * std::size_t(cellsY));
    for (int y = 0; y < gray.height; ++y) {
        for (int x = 0; x < gray.width; ++x) {
            if (ink[std::size_t(y) * std::size_t(gray.width) + std::size_t(x)])
                cells[std::size_t(y / cellSize) * std::size_t(cellsX) + std::size_t(x / cellSize)].add(x, y);
        }
    }
    const int speck = std::max(2, gray.width / 100);
    std::vector<std::uint8_t> seen(cells.size(), 0);
    std::vector<std::size_t> stack;
    Cell content;
    for (std::size_t seed = 0; seed < cells.size(); ++seed) {
        if (seen[seed] || !cells[seed].inked())
            continue;
        Cell patch;
        stack.assign(1, seed);
        seen[seed] = 1;
        while (!stack.empty()) {
            const std::size_t at = stack.back();
            stack.pop_back();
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
        content.add(patch.left, patch.top);
        content.add(patch.right, patch.bottom);
    }
    if (!content.inked())
        return {};
    const int f = gray.factor;
    const int left = content.left * f, top = content.top * f;
    const int right = std::min(page.width(), (content.right + 1) * f);
    const int bottom = std::min(page.height(), (content.bottom + 1) * f);
    return QRect(left, top, std::max(1, right - left), std::max(1, bottom - top));
}

void clearBorder(QImage& page, QRgb paper)
{
    if (page.isNull())
        return;
    const ScanGray gray = scanGray(page);
    const std::vector<std::uint8_t> ink = pageInk(gray);
    const int f = gray.factor;
    for (int y = 0; y < gray.height; ++y) {
        for (int x = 0; x < gray.width; ++x) {
            if (!gray.isInk(x, y) || ink[std::size_t(y) * std::size_t(gray.width) + std::size_t(x)])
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
    const QRect box = contentBox(page);
    if (box.isEmpty())
        return page;
    const int margin = std::max(1, int(std::lround(box.width() * 0.02)));
    QImage result(box.width() + 2 * margin, box.height() + 2 * margin,
        page.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (result.isNull())
        throw std::bad_alloc();
    result.fill(paper);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(margin, margin), page, box);
    painter.end();
    return result;
}

} // namespace quorvel
