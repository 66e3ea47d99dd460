// Hand-written: Qt has no local background estimate, tone curve per pixel
// against it, or connected components, and the page's pixels are changed in
// place in one pass each (no copy of a large page is made).
#include "preparation/ScanCleanup.h"

#include "preparation/PaperBackground.h"
#include "preparation/ScanGray.h"

#include <QRect>
#include <algorithm>
#include <array>
#include <new>
#include <vector>

namespace quorvel {

namespace {

constexpr QRgb kWhite = 0xFFFFFFFFu;

int luminance(QRgb pixel)
{
    return (qRed(pixel) * 77 + qGreen(pixel) * 150 + qBlue(pixel) * 29) >> 8;
}

// A level darker than this, once cleaned, is ink for the components.
constexpr int kInkLevel = 160;
// Normalised paper at this level or lighter becomes white (the scanner's
// noise on the paper); the black point is found on the page.
constexpr int kWhitePoint = 230;
// A page whose commonest level is darker than this has no paper to clean.
constexpr int kDarkestPaper = 64;
// At most one run of ink per this many pixels of the page is followed;
// a page with more is noise or a picture, and keeps its specks.
constexpr std::uint64_t kRunsPerPixel = 8;

// What a pass over the page's blocks finds: each block's paper light, and
// what tells a picture: its pixels of colours unlike the paper's, and the
// levels of its smooth pixels (no edge of a letter next to them), in bins of
// eight levels.
struct Blocks {
    int size = 1, columns = 1, rows = 1;
    std::vector<std::uint8_t> light;
    std::vector<std::uint32_t> pixels, coloured;
    std::vector<std::array<std::uint32_t, 32>> smooth;
    std::vector<std::uint8_t> picture; // 255: a picture or beside one, left as it is
    std::vector<std::uint8_t> core; // 1: a picture's own block

    std::size_t index(int column, int row) const
    {
        return std::size_t(row) * std::size_t(columns) + std::size_t(column);
    }
};

// The colour balance that makes `paper` neutral, in 4096ths per channel.
struct Balance {
    int red = 4096, green = 4096, blue = 4096;
};

Balance balanceOf(QRgb paper)
{
    const int level = std::max(1, luminance(paper));
    const auto gain = [level](int channel) { return std::clamp((level << 12) / std::max(1, channel), 2048, 8192); };
    return { gain(qRed(paper)), gain(qGreen(paper)), gain(qBlue(paper)) };
}

Blocks measureBlocks(const QImage& page, const Balance& balance)
{
    const int width = page.width(), height = page.height();
    Blocks blocks;
    blocks.size = paperBlockSize(std::max(width, height));
    blocks.columns = (width + blocks.size - 1) / blocks.size;
    blocks.rows = (height + blocks.size - 1) / blocks.size;
    const std::size_t count = std::size_t(blocks.columns) * std::size_t(blocks.rows);
    blocks.light.assign(count, 255);
    blocks.pixels.assign(count, 0);
    blocks.coloured.assign(count, 0);
    blocks.smooth.assign(count, {});
    std::vector<std::array<std::uint32_t, 256>> histograms(std::size_t(blocks.columns));
    std::vector<int> levels(static_cast<std::size_t>(width));
    for (int row = 0; row < blocks.rows; ++row) {
        for (auto& histogram : histograms)
            histogram.fill(0);
        const int bottom = std::min(height, (row + 1) * blocks.size);
        // Every other row tells a block's paper and pictures as well.
        for (int y = row * blocks.size; y < bottom; y += 2) {
            const auto* line = reinterpret_cast<const QRgb*>(page.constScanLine(y));
            for (int x = 0; x < width; ++x)
                levels[std::size_t(x)] = luminance(line[x]);
            int column = 0, columnEnd = std::min(width, blocks.size);
            for (int x = 0; x < width; ++x) {
                if (x == columnEnd)
                    ++column, columnEnd = std::min(width, columnEnd + blocks.size);
                const int level = levels[std::size_t(x)];
                ++histograms[std::size_t(column)][std::size_t(level)];
                const std::size_t index = blocks.index(column, row);
                const QRgb pixel = line[x];
                const int r = qRed(pixel) * balance.red >> 12, g = qGreen(pixel) * balance.green >> 12,
                          b = qBlue(pixel) * balance.blue >> 12;
                if (std::max({ r, g, b }) - std::min({ r, g, b }) > 48) {
                    ++blocks.coloured[index];
                } else if (std::abs(levels[std::size_t(std::min(width - 1, x + 1))]
                               - levels[std::size_t(std::max(0, x - 1))])
                    < 24) {
                    ++blocks.smooth[index][std::size_t(level >> 3)];
                }
            }
        }
        for (int column = 0; column < blocks.columns; ++column) {
            const int right = std::min(width, (column + 1) * blocks.size);
            const auto pixels
                = std::uint32_t(right - column * blocks.size) * std::uint32_t((bottom - row * blocks.size + 1) / 2);
            const auto& histogram = histograms[std::size_t(column)];
            // The level a tenth of the block's pixels are lighter than.
            int level = 255;
            for (std::uint32_t above = 0; level > 0 && (above += histogram[std::size_t(level)]) * 10 < pixels;)
                --level;
            blocks.light[blocks.index(column, row)] = std::uint8_t(level);
            blocks.pixels[blocks.index(column, row)] = pixels;
        }
    }
    return blocks;
}

// A block is a picture when a third of its pixels are colours unlike the
// paper's or smooth mid tones against the paper's light there; such blocks
// count where at least three lie together, and the blocks round them too,
// so that a picture's edge is not cleaned halfway.
void findPictures(Blocks& blocks, const PaperBackground& background)
{
    const std::size_t count = blocks.light.size();
    std::vector<std::uint8_t> pictureLike(count, 0);
    for (int row = 0; row < blocks.rows; ++row) {
        for (int column = 0; column < blocks.columns; ++column) {
            const std::size_t index = blocks.index(column, row);
            const int paper = background.block(column, row);
            std::uint64_t score = blocks.coloured[index];
            for (int bin = (paper / 5) >> 3; bin <= std::min(31, (paper * 4 / 5) >> 3); ++bin)
                score += blocks.smooth[index][std::size_t(bin)];
            pictureLike[index] = score * 3 >= blocks.pixels[index] && !background.shaded[index] ? 1 : 0;
        }
    }
    const auto around = [&](const std::vector<std::uint8_t>& flags, int column, int row) {
        int found = 0;
        for (int y = std::max(0, row - 1); y <= std::min(blocks.rows - 1, row + 1); ++y) {
            for (int x = std::max(0, column - 1); x <= std::min(blocks.columns - 1, column + 1); ++x)
                found += flags[blocks.index(x, y)] != 0 ? 1 : 0;
        }
        return found;
    };
    std::vector<std::uint8_t> together(count, 0);
    for (int row = 0; row < blocks.rows; ++row) {
        for (int column = 0; column < blocks.columns; ++column) {
            const std::size_t index = blocks.index(column, row);
            together[index] = pictureLike[index] && around(pictureLike, column, row) >= 3 ? 1 : 0;
        }
    }
    // A group that is a thin grey strip along the left or right edge (or the
    // top or bottom) is a gutter's shadow or a border, not a picture.
    std::vector<std::uint8_t> seen(count, 0);
    std::vector<std::size_t> stack, group;
    for (std::size_t seed = 0; seed < count; ++seed) {
        if (!together[seed] || seen[seed])
            continue;
        group.clear();
        stack.assign(1, seed);
        seen[seed] = 1;
        int left = blocks.columns, right = -1, top = blocks.rows, bottom = -1;
        std::uint64_t coloured = 0, pixels = 0;
        while (!stack.empty()) {
            const std::size_t at = stack.back();
            stack.pop_back();
            group.push_back(at);
            const int x = int(at % std::size_t(blocks.columns)), y = int(at / std::size_t(blocks.columns));
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            coloured += blocks.coloured[at], pixels += blocks.pixels[at];
            for (int ny = std::max(0, y - 1); ny <= std::min(blocks.rows - 1, y + 1); ++ny) {
                for (int nx = std::max(0, x - 1); nx <= std::min(blocks.columns - 1, x + 1); ++nx) {
                    const std::size_t next = blocks.index(nx, ny);
                    if (together[next] && !seen[next])
                        seen[next] = 1, stack.push_back(next);
                }
            }
        }
        const int wide = right - left + 1, high = bottom - top + 1;
        const bool alongSide = (left == 0 || right == blocks.columns - 1) && wide <= 3 && high >= 3 * wide;
        const bool alongEnd = (top == 0 || bottom == blocks.rows - 1) && high <= 3 && wide >= 3 * high;
        if ((alongSide || alongEnd) && coloured * 3 < pixels) {
            for (const std::size_t at : group)
                together[at] = 0;
        }
    }
    blocks.core = together;
    blocks.picture.assign(count, 0);
    for (int row = 0; row < blocks.rows; ++row) {
        for (int column = 0; column < blocks.columns; ++column) {
            if (around(together, column, row) > 0)
                blocks.picture[blocks.index(column, row)] = 255;
        }
    }
}

// The paper's light in the columns along the left and right edges, column
// by column (a gutter's shadow changes within a block across the page but
// hardly along it): in each row of blocks, the level a tenth of a column's
// pixels over that row and the rows of blocks above and below are lighter
// than. Where a picture lies, the blocks' light holds.
class EdgeLight {
public:
    EdgeLight(const QImage& page, const Blocks& blocks)
        : blocks_(blocks)
        , band_(std::min(page.width() / 2, 2 * blocks.size))
    {
        light_.assign(std::size_t(blocks.rows) * std::size_t(2 * band_), 255);
        std::vector<std::uint8_t> column;
        for (int row = 0; row < blocks.rows; ++row) {
            const int top = std::max(0, (row - 1) * blocks.size);
            const int bottom = std::min(page.height(), (row + 2) * blocks.size);
            for (int i = 0; i < 2 * band_; ++i) {
                const int x = i < band_ ? i : page.width() - 2 * band_ + i;
                column.clear();
                for (int y = top; y < bottom; ++y)
                    column.push_back(std::uint8_t(luminance(page.pixel(x, y))));
                const auto tenth = column.begin() + std::ptrdiff_t(column.size() * 9 / 10);
                std::nth_element(column.begin(), tenth, column.end());
                light_[std::size_t(row) * std::size_t(2 * band_) + std::size_t(i)] = *tenth;
            }
        }
    }

    // Lowers `paper`, a row's levels from the blocks, to the columns' light
    // at the edges, outside pictures.
    void lower(int y, int width, std::uint8_t* paper) const
    {
        if (band_ <= 0)
            return;
        const int py = std::clamp(((2 * y + 1) * 128) / blocks_.size - 128, 0, (blocks_.rows - 1) * 256);
        const int r0 = py >> 8, r1 = std::min(blocks_.rows - 1, r0 + 1), ty = py & 255;
        const int blockRow = y / blocks_.size;
        for (int i = 0; i < 2 * band_; ++i) {
            const int x = i < band_ ? i : width - 2 * band_ + i;
            if (blocks_.picture[blocks_.index(x / blocks_.size, blockRow)])
                continue;
            const int level = (at(r0, i) * (256 - ty) + at(r1, i) * ty) >> 8;
            // Not below three eighths of the blocks' light: dividing by a
            // dark border would bring its noise up to grey; what stays dark
            // at the edge goes with the border's components.
            paper[x] = std::uint8_t(std::clamp<int>(level, paper[x] * 3 / 8, paper[x]));
        }
    }

private:
    int at(int row, int i) const { return light_[std::size_t(row) * std::size_t(2 * band_) + std::size_t(i)]; }

    const Blocks& blocks_;
    int band_;
    std::vector<std::uint8_t> light_;
};

// The pixels of a page divided by the paper's light and put through the
// tone curve: what a channel's level `value` becomes where the paper's level
// is `paper`, with `gain` the channel's balance.
class ToneCurve {
public:
    explicit ToneCurve(int blackPoint)
    {
        for (int paper = 1; paper < 256; ++paper)
            reciprocal_[std::size_t(paper)] = (1020 << 12) / paper;
        reciprocal_[0] = reciprocal_[1];
        // Normalised levels in quarters: linear from the black point to the
        // white point, so the soft edges of letters keep their steps.
        for (int quarter = 0; quarter < 1024; ++quarter) {
            const int out = (quarter - blackPoint * 4) * 255 / ((kWhitePoint - blackPoint) * 4);
            curve_[std::size_t(quarter)] = std::uint8_t(std::clamp(out, 0, 255));
        }
    }

    // The channel's level divided by the paper's, in quarters of a level (up to 1023).
    int normalised(int value, int gain, int paper) const
    {
        const std::int64_t quarters = (std::int64_t(value) * gain * reciprocal_[std::size_t(paper)]) >> 24;
        return int(std::min<std::int64_t>(quarters, 1023));
    }
    int operator()(int value, int gain, int paper) const { return curve_[std::size_t(normalised(value, gain, paper))]; }

private:
    std::array<int, 256> reciprocal_ {};
    std::array<std::uint8_t, 1024> curve_ {};
};

PaperBackground pictureWeights(const Blocks& blocks)
{
    PaperBackground weights;
    weights.columns = blocks.columns;
    weights.rows = blocks.rows;
    weights.blockSize = blocks.size;
    weights.light = blocks.picture;
    return weights;
}

// The ink's level once the paper is white: the median of the darker half of
// a sample of the text's pixels, so that printed grey ink becomes black.
int blackPoint(const QImage& page, const PaperBackground& background, const PaperBackground& pictures)
{
    const int width = page.width();
    std::vector<std::uint8_t> paper(static_cast<std::size_t>(width)), picture(paper.size());
    std::array<std::uint32_t, 128> histogram {};
    std::uint32_t inked = 0;
    const ToneCurve plain(0);
    for (int y = 1; y < page.height(); y += 3) {
        background.levelsOfRow(y, width, paper.data());
        pictures.levelsOfRow(y, width, picture.data());
        const auto* line = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int x = 1; x < width; x += 3) {
            if (picture[std::size_t(x)] != 0)
                continue;
            const int quarters = plain.normalised(luminance(line[x]), 4096, paper[std::size_t(x)]);
            if (quarters < 512)
                ++histogram[std::size_t(quarters / 4)], ++inked;
        }
    }
    if (inked < 16)
        return 0;
    int level = 0;
    for (std::uint32_t below = 0; (below += histogram[std::size_t(level)]) * 2 < inked;)
        ++level;
    return std::min(level, 96);
}

// The paper round the pictures, which the picture blocks cover too: within
// the blocks' box, the paper-like pixels (light and of the paper's colour)
// reached from outside the picture blocks through paper-like pixels. The
// light parts inside a picture are not reached and keep their tones.
class PaperRoundPictures {
public:
    PaperRoundPictures(
        const QImage& page, const Blocks& blocks, const PaperBackground& background, const Balance& balance)
    {
        for (int row = 0; row < blocks.rows; ++row) {
            for (int column = 0; column < blocks.columns; ++column) {
                if (blocks.picture[blocks.index(column, row)])
                    box_ |= QRect(column * blocks.size, row * blocks.size, blocks.size, blocks.size);
            }
        }
        box_ = box_.adjusted(-blocks.size, -blocks.size, blocks.size, blocks.size).intersected(page.rect());
        if (box_.isEmpty())
            return;
        const int width = box_.width(), height = box_.height();
        // 0: not paper, 1: paper-like, 2: paper reached from outside.
        mask_.assign(std::size_t(width) * std::size_t(height), 0);
        std::vector<std::uint8_t> paper(static_cast<std::size_t>(page.width()));
        for (int y = 0; y < height; ++y) {
            background.levelsOfRow(box_.top() + y, page.width(), paper.data());
            const auto* line = reinterpret_cast<const QRgb*>(page.constScanLine(box_.top() + y));
            const int blockRow = (box_.top() + y) / blocks.size;
            for (int x = 0; x < width; ++x) {
                const int px = box_.left() + x;
                const QRgb pixel = line[px];
                const int r = qRed(pixel) * balance.red >> 12, g = qGreen(pixel) * balance.green >> 12,
                          b = qBlue(pixel) * balance.blue >> 12;
                const bool paperLike = luminance(pixel) * 100 >= paper[std::size_t(px)] * 85
                    && std::max({ r, g, b }) - std::min({ r, g, b }) <= 32;
                if (paperLike)
                    at(x, y) = blocks.picture[blocks.index(px / blocks.size, blockRow)] ? 1 : 2;
            }
        }
        // Sweeps down and up, each carrying the reached paper right and
        // left, until nothing more is reached (a few for any picture with
        // straight sides; at most sixteen).
        for (int sweep = 0; sweep < 16; ++sweep) {
            bool changed = false;
            const auto visit = [&](int x, int y, int fromY) {
                if (at(x, y) != 1)
                    return;
                const bool reached = (x > 0 && at(x - 1, y) == 2) || (x + 1 < width && at(x + 1, y) == 2)
                    || (fromY >= 0 && fromY < height && at(x, fromY) == 2);
                if (reached)
                    at(x, y) = 2, changed = true;
            };
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x)
                    visit(x, y, y - 1);
                for (int x = width - 1; x >= 0; --x)
                    visit(x, y, y - 1);
            }
            for (int y = height - 1; y >= 0; --y) {
                for (int x = 0; x < width; ++x)
                    visit(x, y, y + 1);
                for (int x = width - 1; x >= 0; --x)
                    visit(x, y, y + 1);
            }
            if (!changed)
                break;
        }
    }

    bool isPaper(int x, int y) const
    {
        return box_.contains(x, y)
            && mask_[std::size_t(y - box_.top()) * std::size_t(box_.width()) + std::size_t(x - box_.left())] == 2;
    }

private:
    std::uint8_t& at(int x, int y) { return mask_[std::size_t(y) * std::size_t(box_.width()) + std::size_t(x)]; }

    QRect box_;
    std::vector<std::uint8_t> mask_;
};

void normalise(QImage& page, const PaperBackground& background, const EdgeLight& edges, const PaperBackground& pictures,
    const PaperRoundPictures& paperRound, const Balance& balance, int black)
{
    const int width = page.width();
    std::vector<std::uint8_t> paper(static_cast<std::size_t>(width)), picture(paper.size());
    const ToneCurve curve(black);
    for (int y = 0; y < page.height(); ++y) {
        background.levelsOfRow(y, width, paper.data());
        edges.lower(y, width, paper.data());
        pictures.levelsOfRow(y, width, picture.data());
        auto* line = reinterpret_cast<QRgb*>(page.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = line[x];
            const int keep = picture[std::size_t(x)] == 0 || paperRound.isPaper(x, y) ? 0 : picture[std::size_t(x)];
            if (qAlpha(pixel) != 255 || keep == 255)
                continue;
            const int level = paper[std::size_t(x)];
            int r = curve(qRed(pixel), balance.red, level), g = curve(qGreen(pixel), balance.green, level),
                b = curve(qBlue(pixel), balance.blue, level);
            if (keep != 0) {
                // Between a picture and the text round it, partly each.
                r += (qRed(pixel) - r) * keep / 255;
                g += (qGreen(pixel) - g) * keep / 255;
                b += (qBlue(pixel) - b) * keep / 255;
            }
            line[x] = qRgb(r, g, b);
        }
    }
}

// A run of ink on one row: pixels [left, right) of row y, and its place in
// the union of runs that touch (8-connected).
struct Run {
    int y, left, right;
    std::uint32_t parent;
};

std::uint32_t rootOf(std::vector<Run>& runs, std::uint32_t run)
{
    while (runs[run].parent != run) {
        runs[run].parent = runs[runs[run].parent].parent;
        run = runs[run].parent;
    }
    return run;
}

struct Component {
    int left = 0, top = 0, right = 0, bottom = 0; // inclusive
    std::uint64_t pixels = 0;
    enum Fate : std::uint8_t { Undecided, Kept, Speck, Border } fate = Undecided;

    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// The runs of ink of the cleaned page, joined; empty when there are more
// than the page's share (see kRunsPerPixel).
std::vector<Run> inkRuns(const QImage& page)
{
    const int width = page.width(), height = page.height();
    const std::uint64_t limit
        = std::max<std::uint64_t>(1024, std::uint64_t(width) * std::uint64_t(height) / kRunsPerPixel);
    std::vector<Run> runs;
    std::size_t previousFirst = 0, previousEnd = 0;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        const std::size_t first = runs.size();
        for (int x = 0; x < width;) {
            if (luminance(line[x]) >= kInkLevel || qAlpha(line[x]) != 255) {
                ++x;
                continue;
            }
            const int left = x;
            while (x < width && luminance(line[x]) < kInkLevel && qAlpha(line[x]) == 255)
                ++x;
            if (runs.size() >= limit)
                return {};
            const auto index = std::uint32_t(runs.size());
            runs.push_back({ y, left, x, index });
            // The runs above that touch this one, corners included.
            while (previousFirst < previousEnd && runs[previousFirst].right < left)
                ++previousFirst;
            for (std::size_t above = previousFirst; above < previousEnd && runs[above].left <= x; ++above) {
                const std::uint32_t a = rootOf(runs, std::uint32_t(above)), b = rootOf(runs, index);
                if (a != b)
                    runs[std::max(a, b)].parent = std::min(a, b);
            }
            // The next run starts at x + 1 or later: runs above ending before x cannot touch it.
            while (previousFirst < previousEnd && runs[previousFirst].right < x)
                ++previousFirst;
        }
        previousFirst = first;
        previousEnd = runs.size();
    }
    return runs;
}

// Takes specks away from the text and dark patches at the page's edge:
// components of ink no larger than three fifths of a letter with no larger
// ink (or ink kept so) within a letter's height are specks, so the dots of
// i and j, full stops, commas and accents stay by their letters, and dotted
// lines by the text they lead to.
void removeSpecksAndBorders(QImage& page, const Blocks& blocks)
{
    std::vector<Run> runs = inkRuns(page);
    if (runs.empty())
        return;
    const int width = page.width(), height = page.height();
    std::vector<std::uint32_t> componentOf(runs.size());
    std::vector<Component> components;
    for (std::uint32_t i = 0; i < runs.size(); ++i) {
        const std::uint32_t root = rootOf(runs, i);
        if (root == i) {
            componentOf[i] = std::uint32_t(components.size());
            components.push_back({ runs[i].left, runs[i].y, runs[i].right - 1, runs[i].y, 0 });
        } else {
            componentOf[i] = componentOf[root]; // roots come first: parents have smaller indices
        }
        Component& component = components[componentOf[i]];
        component.left = std::min(component.left, runs[i].left);
        component.right = std::max(component.right, runs[i].right - 1);
        component.bottom = std::max(component.bottom, runs[i].y);
        component.pixels += std::uint64_t(runs[i].right - runs[i].left);
    }

    // A letter's height: the median of the components of some size.
    std::vector<int> heights;
    for (const Component& component : components) {
        if (component.pixels >= 4 && component.height() >= 3)
            heights.push_back(component.height());
    }
    int letter = std::max(4, std::max(width, height) / 80);
    if (heights.size() >= 12) {
        std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
        letter = std::max(3, heights[heights.size() / 2]);
    }
    const std::uint64_t area = std::uint64_t(width) * std::uint64_t(height);
    const auto inPicture = [&](const Component& component) {
        const int column = std::min(blocks.columns - 1, (component.left + component.right) / 2 / blocks.size);
        const int row = std::min(blocks.rows - 1, (component.top + component.bottom) / 2 / blocks.size);
        return blocks.core[blocks.index(column, row)] != 0;
    };
    const auto small = [&](const Component& c) { return std::max(c.width(), c.height()) * 5 <= letter * 3; };

    // Cells a letter's height square marking where kept ink lies.
    const int cell = letter;
    const int cellsX = (width + cell - 1) / cell, cellsY = (height + cell - 1) / cell;
    std::vector<std::uint8_t> kept(std::size_t(cellsX) * std::size_t(cellsY), 0);
    const auto mark = [&](const Component& c) {
        for (int y = c.top / cell; y <= c.bottom / cell; ++y)
            std::fill_n(
                kept.begin() + std::ptrdiff_t(std::size_t(y) * std::size_t(cellsX) + std::size_t(c.left / cell)),
                c.right / cell - c.left / cell + 1, 1);
    };
    const auto nearKept = [&](const Component& c) {
        const int left = std::max(0, c.left - letter) / cell, right = std::min(width - 1, c.right + letter) / cell;
        const int top = std::max(0, c.top - letter) / cell, bottom = std::min(height - 1, c.bottom + letter) / cell;
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                if (kept[std::size_t(y) * std::size_t(cellsX) + std::size_t(x)])
                    return true;
            }
        }
        return false;
    };
    bool anySmall = false;
    for (Component& c : components) {
        const bool atEdge = c.left == 0 || c.top == 0 || c.right == width - 1 || c.bottom == height - 1;
        if (inPicture(c))
            c.fate = Component::Kept;
        else if (atEdge && (c.width() * 4 >= width || c.height() * 4 >= height || c.pixels * 200 >= area))
            c.fate = Component::Border;
        else if (!small(c))
            c.fate = Component::Kept;
        else
            anySmall = true;
    }
    // Where the kept ink lies, run by run: a large component's box may hold
    // much paper (a picture touching a line of text).
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (components[componentOf[i]].fate == Component::Kept)
            mark(Component { runs[i].left, runs[i].y, runs[i].right - 1, runs[i].y });
    }
    // Small ink near kept ink is kept, and marks its place in turn.
    for (int round = 0; anySmall && round < 32; ++round) {
        bool more = false;
        for (Component& c : components) {
            if (c.fate == Component::Undecided && nearKept(c)) {
                c.fate = Component::Kept;
                mark(c);
                more = true;
            }
        }
        if (!more)
            break;
    }

    // Each removed run becomes paper, with the soft edge round it: the
    // pixels lighter than ink beside, above and below it.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Component& c = components[componentOf[i]];
        if (c.fate == Component::Kept)
            continue;
        // A border's soft edge spreads further: up to half a block.
        const int reach = c.fate == Component::Border ? std::max(2, blocks.size / 2) : 1;
        const int left = std::max(0, runs[i].left - reach), right = std::min(width, runs[i].right + reach);
        for (int y = std::max(0, runs[i].y - reach); y <= std::min(height - 1, runs[i].y + reach); ++y) {
            auto* line = reinterpret_cast<QRgb*>(page.scanLine(y));
            for (int x = left; x < right; ++x) {
                const bool own = y == runs[i].y && x >= runs[i].left && x < runs[i].right;
                if (qAlpha(line[x]) == 255 && (own || luminance(line[x]) >= kInkLevel))
                    line[x] = kWhite;
            }
        }
    }
}

} // namespace

void cleanUpScan(QImage& page)
{
    if (page.isNull() || page.width() < 8 || page.height() < 8)
        return;
    if (page.format() != QImage::Format_RGB32 && page.format() != QImage::Format_ARGB32_Premultiplied)
        page = std::move(page).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (page.isNull())
        throw std::bad_alloc();
    const QRgb paper = paperColour(page);
    if (luminance(paper) < kDarkestPaper)
        return; // no paper to clean: a dark picture, or light text on dark
    const Balance balance = balanceOf(paper);
    Blocks blocks = measureBlocks(page, balance);
    std::vector<std::uint8_t> coloured(blocks.light.size());
    for (std::size_t i = 0; i < coloured.size(); ++i)
        coloured[i] = blocks.coloured[i] * 3 >= blocks.pixels[i] ? 1 : 0;
    const PaperBackground background
        = paperBackground(blocks.light, blocks.columns, blocks.rows, blocks.size, coloured);
    findPictures(blocks, background);
    const PaperBackground pictures = pictureWeights(blocks);
    const int black = blackPoint(page, background, pictures);
    normalise(page, background, EdgeLight(page, blocks), pictures,
        PaperRoundPictures(page, blocks, background, balance), balance, black);
    removeSpecksAndBorders(page, blocks);
}

std::uint64_t scanCleanupMemory(std::uint64_t pixels)
{
    // The runs (with their component's index) and the components, at most
    // one run per kRunsPerPixel pixels; a byte a pixel round the pictures;
    // the blocks' counts are small.
    return pixels / kRunsPerPixel * (sizeof(Run) + sizeof(std::uint32_t) + sizeof(Component)) + pixels + (1 << 20);
}

} // namespace quorvel
