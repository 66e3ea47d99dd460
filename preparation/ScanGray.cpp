#include "preparation/ScanGray.h"

#include <algorithm>
#include <array>

namespace quorvel {

namespace {

int levelOf(QRgb pixel)
{
    return (qRed(pixel) * 77 + qGreen(pixel) * 150 + qBlue(pixel) * 29) >> 8;
}

// The commonest level, on a histogram smoothed over nine levels (scanner
// noise spreads the paper over several). A light level that holds a sixth of
// the pixels wins over a darker one: a wide black border is no paper.
int paperLevel(const std::array<std::uint64_t, 256>& histogram, std::uint64_t total)
{
    std::array<std::uint64_t, 256> smooth {};
    for (int level = 0; level < 256; ++level) {
        for (int near = std::max(0, level - 4); near <= std::min(255, level + 4); ++near)
            smooth[std::size_t(level)] += histogram[std::size_t(near)];
    }
    const auto commonest
        = [&](int from) { return int(std::max_element(smooth.begin() + from, smooth.end()) - smooth.begin()); };
    const int light = commonest(128);
    std::uint64_t lightPixels = 0;
    for (int near = std::max(0, light - 16); near <= std::min(255, light + 16); ++near)
        lightPixels += histogram[std::size_t(near)];
    return lightPixels * 6 >= total ? light : commonest(0);
}

} // namespace

ScanGray scanGray(const QImage& source, int largestSide)
{
    const QImage image
        = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32_Premultiplied
        ? source
        : source.convertToFormat(QImage::Format_RGB32);
    ScanGray gray;
    const int side = std::max(image.width(), image.height());
    gray.factor = std::max(1, (side + largestSide - 1) / largestSide);
    gray.width = std::max(1, image.width() / gray.factor);
    gray.height = std::max(1, image.height() / gray.factor);
    gray.levels.assign(std::size_t(gray.width) * std::size_t(gray.height), 0);
    // Each block's red, green and blue summed apart, its level taken once.
    std::vector<std::uint64_t> sums(std::size_t(gray.width) * 3);
    std::array<std::uint64_t, 256> histogram {};
    const int f = gray.factor;
    // Whole blocks only: the last columns and rows a whole number of blocks
    // leaves out are not read (a side shorter than a block is one block).
    const int blockWidth = std::min(f, image.width()), blockHeight = std::min(f, image.height());
    const auto count = std::uint64_t(blockWidth) * std::uint64_t(blockHeight);
    for (int y = 0; y < gray.height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int dy = 0; dy < blockHeight; ++dy) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y * f + dy));
            std::uint64_t* sum = sums.data();
            for (int x = 0; x < gray.width; ++x, line += f, sum += 3) {
                // Red and blue side by side in one word, in runs of up to
                // 257 pixels, which cannot carry one into the other.
                for (int from = 0; from < blockWidth; from += 257) {
                    std::uint32_t redBlue = 0, green = 0;
                    for (int dx = from; dx < std::min(blockWidth, from + 257); ++dx) {
                        redBlue += line[dx] & 0xFF00FFu;
                        green += (line[dx] >> 8) & 0xFFu;
                    }
                    sum[0] += redBlue >> 16, sum[1] += green, sum[2] += redBlue & 0xFFFFu;
                }
            }
        }
        std::uint8_t* out = gray.levels.data() + std::size_t(y) * std::size_t(gray.width);
        const std::uint64_t* sum = sums.data();
        for (int x = 0; x < gray.width; ++x, sum += 3) {
            const auto level = std::uint8_t(((sum[0] * 77 + sum[1] * 150 + sum[2] * 29) >> 8) / count);
            out[x] = level;
            ++histogram[level];
        }
    }
    gray.paper = paperLevel(histogram, gray.levels.size());
    gray.inkDelta = std::max(40, gray.paper / 4);
    return gray;
}

QRgb paperColour(const QImage& image)
{
    return paperColour(image, scanGray(image, 256));
}

QRgb paperColour(const QImage& source, const ScanGray& gray)
{
    const QImage image
        = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32_Premultiplied
        ? source
        : source.convertToFormat(QImage::Format_RGB32);
    // Blocks on a grid of at most 256 along the longer side tell the colour well enough.
    const int step = std::max(1, (std::max(gray.width, gray.height) + 255) / 256);
    std::uint64_t red = 0, green = 0, blue = 0, count = 0;
    for (int y = step / 2; y < gray.height; y += step) {
        const int row = std::min(image.height() - 1, y * gray.factor + gray.factor / 2);
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
        for (int x = step / 2; x < gray.width; x += step) {
            if (std::abs(gray.at(x, y) - gray.paper) > 8)
                continue;
            const QRgb pixel = line[std::min(image.width() - 1, x * gray.factor + gray.factor / 2)];
            if (std::abs(levelOf(pixel) - gray.paper) > 16)
                continue;
            red += std::uint64_t(qRed(pixel));
            green += std::uint64_t(qGreen(pixel));
            blue += std::uint64_t(qBlue(pixel));
            ++count;
        }
    }
    if (count == 0)
        return qRgb(gray.paper, gray.paper, gray.paper);
    return qRgb(int(red / count), int(green / count), int(blue / count));
}

std::vector<std::uint8_t> pageInk(const ScanGray& gray)
{
    const int w = gray.width, h = gray.height;
    std::vector<std::uint8_t> ink(gray.levels.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            ink[std::size_t(y) * std::size_t(w) + std::size_t(x)] = gray.isInk(x, y) ? 1 : 0;
    }
    // Each patch of ink at the edge, filled in turn: 2 marks it taken.
    std::vector<std::size_t> patch, stack;
    const std::size_t large = std::max<std::size_t>(16, ink.size() / 200);
    const auto fillFrom = [&](int x0, int y0) {
        const std::size_t seed = std::size_t(y0) * std::size_t(w) + std::size_t(x0);
        if (ink[seed] != 1)
            return;
        patch.clear();
        stack.assign(1, seed);
        ink[seed] = 2;
        int left = x0, right = x0, top = y0, bottom = y0;
        while (!stack.empty()) {
            const std::size_t at = stack.back();
            stack.pop_back();
            patch.push_back(at);
            const int x = int(at % std::size_t(w)), y = int(at / std::size_t(w));
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            const auto visit = [&](int nx, int ny) {
                if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                    return;
                const std::size_t next = std::size_t(ny) * std::size_t(w) + std::size_t(nx);
                if (ink[next] == 1) {
                    ink[next] = 2;
                    stack.push_back(next);
                }
            };
            visit(x - 1, y), visit(x + 1, y), visit(x, y - 1), visit(x, y + 1);
        }
        const bool border = patch.size() >= large || (right - left + 1) * 4 >= w || (bottom - top + 1) * 4 >= h;
        for (const std::size_t at : patch)
            ink[at] = border ? 0 : 3;
    };
    for (int x = 0; x < w; ++x)
        fillFrom(x, 0), fillFrom(x, h - 1);
    for (int y = 0; y < h; ++y)
        fillFrom(0, y), fillFrom(w - 1, y);
    for (std::uint8_t& value : ink)
        value = value != 0 ? 1 : 0;
    return ink;
}

} // namespace quorvel
