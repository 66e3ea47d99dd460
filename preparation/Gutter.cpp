#include "preparation/Gutter.h"

#include "preparation/PreparationGeometry.h"
#include "preparation/ScanGray.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvel {

int findGutter(const QImage& spread)
{
    const ScanGray gray = scanGray(spread, kDetectionSide);
    const auto [first, last] = gutterRange(gray.width);
    if (gray.width < 3)
        return std::clamp(spread.width() / 2, 1, std::max(1, spread.width() - 1));
    // Changes down each column of the middle fifth, and its mean level.
    const int columns = last - first + 1;
    std::vector<double> changes(std::size_t(columns), 0), levels(std::size_t(columns), 0);
    for (int i = 0; i < columns; ++i) {
        const int x = first + i;
        for (int y = 0; y < gray.height; ++y) {
            levels[std::size_t(i)] += gray.at(x, y);
            if (y > 0 && std::abs(gray.at(x, y) - gray.at(x, y - 1)) > gray.inkDelta / 2)
                ++changes[std::size_t(i)];
        }
        levels[std::size_t(i)] /= gray.height;
    }
    // Summed over a band a hundredth of the width: a line of text's small gap
    // between letters is no gutter.
    const int reach = std::max(1, gray.width / 200);
    std::vector<double> band(std::size_t(columns), 0);
    for (int i = 0; i < columns; ++i) {
        for (int j = std::max(0, i - reach); j <= std::min(columns - 1, i + reach); ++j)
            band[std::size_t(i)] += changes[std::size_t(j)];
    }
    const double least = *std::min_element(band.begin(), band.end());
    const double tolerance = least + std::max(2.0, 0.01 * gray.height);
    // The widest run of columns within the tolerance.
    int runFirst = 0, runLast = 0, bestLength = -1;
    for (int i = 0; i < columns;) {
        if (band[std::size_t(i)] > tolerance) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < columns && band[std::size_t(j) + 1] <= tolerance)
            ++j;
        if (j - i > bestLength)
            bestLength = j - i, runFirst = i, runLast = j;
        i = j + 1;
    }
    // A shadow or fold darker than the paper marks the gutter; else the run's middle.
    double darkest = levels[std::size_t(runFirst)];
    for (int i = runFirst; i <= runLast; ++i)
        darkest = std::min(darkest, levels[std::size_t(i)]);
    double gutter = (runFirst + runLast) / 2.0;
    if (darkest < gray.paper - gray.inkDelta / 2) {
        int darkFirst = -1, darkLast = -1;
        for (int i = runFirst; i <= runLast; ++i) {
            if (levels[std::size_t(i)] <= darkest + 8) {
                if (darkFirst < 0)
                    darkFirst = i;
                darkLast = i;
            }
        }
        gutter = (darkFirst + darkLast) / 2.0;
    }
    // The grey column's middle, in the picture's pixels.
    const int column = int(std::lround((first + gutter + 0.5) * gray.factor));
    return std::clamp(column, 1, std::max(1, spread.width() - 1));
}

} // namespace quorvel
