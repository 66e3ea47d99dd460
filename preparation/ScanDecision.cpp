#include "preparation/ScanDecision.h"

#include "preparation/Gutter.h"
#include "preparation/ScanGray.h"
#include "preparation/Trim.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace quorvel {

namespace {

// Of the rows with ink beside the gutter, the share that must leave its band
// free; less when a shadow or a fold marks it (a picture may span a spread).
constexpr double kFreeRows = 0.8;
constexpr double kFreeRowsShadowed = 0.6;

// Each side of the gutter holds at least this share of the ink.
constexpr double kSideInk = 0.05;

// The grey level most pixels of each column of `gray` have: the paper's, or
// a shadow's where one runs down the column.
std::vector<int> columnLevels(const ScanGray& gray)
{
    std::vector<int> levels(std::size_t(gray.width), gray.paper);
    std::array<int, 256> histogram {};
    for (int x = 0; x < gray.width; ++x) {
        histogram.fill(0);
        for (int y = 0; y < gray.height; ++y)
            ++histogram[std::size_t(gray.at(x, y))];
        int seen = 0;
        for (int level = 0; level < 256; ++level) {
            seen += histogram[std::size_t(level)];
            if (2 * seen >= gray.height) {
                levels[std::size_t(x)] = level;
                break;
            }
        }
    }
    return levels;
}

// The columns [first, last) of `gray` as a reduced copy of their own.
ScanGray columnsOf(const ScanGray& gray, int first, int last)
{
    ScanGray part = gray;
    part.width = last - first;
    part.levels.resize(std::size_t(part.width) * std::size_t(gray.height));
    for (int y = 0; y < gray.height; ++y) {
        std::copy_n(gray.levels.begin() + std::ptrdiff_t(y) * gray.width + first, part.width,
            part.levels.begin() + std::ptrdiff_t(y) * part.width);
    }
    return part;
}

struct PageContent {
    bool ink = false;
    bool column = false; // content kColumnAspect taller than wide
};

PageContent contentOf(const ScanGray& gray, QSize size)
{
    PageContent content;
    if (gray.width < 2 || gray.height < 2)
        return content;
    const QRect box = contentBox(gray, pageInk(gray), size, 0);
    content.ink = !box.isEmpty();
    content.column = content.ink && box.height() >= kColumnAspect * box.width();
    return content;
}

// Whether the reduced copy `gray` of `picture` is a spread cut at grey column `gutter`.
bool spreadAt(const ScanGray& gray, int gutter)
{
    const int w = gray.width, h = gray.height;
    const std::vector<int> levels = columnLevels(gray);
    const std::vector<std::uint8_t> ink = pageInk(gray);
    // Ink against the paper and against its column: a shadow's even grey is neither text nor a picture.
    const auto isInk = [&](int x, int y) {
        return ink[std::size_t(y) * std::size_t(w) + std::size_t(x)]
            && std::abs(gray.at(x, y) - levels[std::size_t(x)]) > gray.inkDelta;
    };
    // The band the two pages' inner margins leave free however the scan is skewed: a hundred-and-fiftieth of the
    // width on each side of the gutter.
    const int reach = std::max(1, w / 150);
    const int bandFirst = std::max(0, gutter - reach), bandLast = std::min(w - 1, gutter + reach);
    std::uint64_t leftInk = 0, rightInk = 0;
    int inkRows = 0, freeRows = 0;
    for (int y = 0; y < h; ++y) {
        int left = 0, right = 0, band = 0;
        for (int x = 0; x < w; ++x) {
            if (!isInk(x, y))
                continue;
            if (x < bandFirst)
                ++left;
            else if (x > bandLast)
                ++right;
            else
                ++band;
        }
        leftInk += std::uint64_t(left);
        rightInk += std::uint64_t(right);
        if (left + right == 0)
            continue;
        ++inkRows;
        if (band == 0)
            ++freeRows;
    }
    const std::uint64_t total = leftInk + rightInk;
    if (total == 0 || inkRows < 3)
        return false;
    if (double(std::min(leftInk, rightInk)) < kSideInk * double(total))
        return false;
    bool shadowed = false;
    for (int x = bandFirst; x <= bandLast; ++x)
        shadowed = shadowed || levels[std::size_t(x)] < gray.paper - gray.inkDelta / 2;
    return double(freeRows) >= (shadowed ? kFreeRowsShadowed : kFreeRows) * double(inkRows);
}

// The gutter of `picture` in picture columns when it is a spread; 0 when not.
int spreadGutter(const QImage& picture, const ScanGray& gray)
{
    if (picture.width() < kSpreadAspect * picture.height() || gray.width < 8)
        return 0;
    const int gutter = findGutter(picture);
    return spreadAt(gray, std::clamp(gutter / gray.factor, 1, gray.width - 2)) ? gutter : 0;
}

} // namespace

bool isSpread(const QImage& picture)
{
    if (picture.isNull())
        return false;
    return spreadGutter(picture, scanGray(picture)) > 0;
}

PagePreparation decideScanSteps(const QImage& picture, const PagePreparation& entry)
{
    PagePreparation steps;
    steps.deskew = entry.deskew;
    steps.trim = entry.trim;
    steps.clean = entry.clean;
    steps.fitWidth = entry.fitWidth;
    if (picture.isNull())
        return steps;
    const ScanGray gray = scanGray(picture);
    PageContent content;
    if (const int gutter = spreadGutter(picture, gray); gutter > 0) {
        steps.split = entry.split == PagePreparation::Split::RightFirst ? PagePreparation::Split::RightFirst
                                                                        : PagePreparation::Split::LeftFirst;
        const int column = std::clamp(gutter / gray.factor, 1, gray.width - 1);
        const PageContent left = contentOf(columnsOf(gray, 0, column), QSize(gutter, picture.height()));
        const PageContent right
            = contentOf(columnsOf(gray, column, gray.width), QSize(picture.width() - gutter, picture.height()));
        content.ink = left.ink || right.ink;
        content.column = left.column || right.column;
    } else {
        content = contentOf(gray, picture.size());
    }
    if (content.ink)
        steps.deskew = steps.trim = steps.clean = true;
    steps.fitWidth = steps.fitWidth || content.column;
    return steps;
}

} // namespace quorvel
