#include "preparation/PreparationGeometry.h"

#include "pictures/Decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quorvel {

QSize rotatedSize(QSize size, int rotate)
{
    return rotate == 90 || rotate == 270 ? size.transposed() : size;
}

QString cropRefusal(const PagePreparation& preparation, QSize rotated)
{
    if (!preparation.crop || QRect(QPoint(0, 0), rotated).contains(*preparation.crop))
        return {};
    return QStringLiteral("The crop %1 lies outside the picture (%2 x %3).")
        .arg(cropText(*preparation.crop))
        .arg(rotated.width())
        .arg(rotated.height());
}

namespace {

// The scale of a picture of `nominal` size to the pieces it becomes, with
// room for trimming; 0 when the crop lies outside.
double preparedScale(QSize nominal, const PagePreparation& preparation)
{
    if (preparation.scan) {
        // Decided once decoded: drawn fine enough for the finest the decision can give.
        PagePreparation finest = preparation;
        finest.scan = false;
        finest.split = PagePreparation::Split::LeftFirst;
        finest.trim = finest.fitWidth = true;
        return preparedScale(nominal, finest);
    }
    const QSize rotated = rotatedSize(nominal, preparation.rotate);
    if (!cropRefusal(preparation, rotated).isEmpty())
        return 0.0;
    QSize piece = preparation.crop ? preparation.crop->size() : rotated;
    if (preparation.split != PagePreparation::Split::None && piece.width() > piece.height())
        piece.setWidth((piece.width() + 1) / 2);
    double scale = double(kPreparedPageSide) / piece.width();
    if (!preparation.fitWidth)
        scale = std::min(scale, double(kPreparedPageSide) / piece.height());
    if (preparation.trim)
        scale *= kTrimHeadroom;
    return scale;
}

} // namespace

QSize preparedDrawSize(QSize nominal, const PagePreparation& preparation)
{
    if (nominal.isEmpty())
        return nominal;
    const double scale = preparedScale(nominal, preparation);
    if (scale == 0.0)
        return QSize(1, 1);
    if (scale >= 0.5)
        return nominal;
    // Up to the next eighth: the size JPEG's DCT scaling gives, so the picture
    // is taken as decoded, without a further resampling.
    const int eighths = std::max(1, int(std::ceil(scale * 8 - 1e-9)));
    const auto side
        = [eighths](int length) { return std::clamp(int((std::int64_t(length) * eighths + 7) / 8), 1, length); };
    return QSize(side(nominal.width()), side(nominal.height()));
}

QSize preparedRenderSize(QSize nominal, const PagePreparation& preparation, double finer)
{
    const QSize drawn = preparedDrawSize(nominal, preparation);
    double scale = nominal.isEmpty() ? 0.0 : preparedScale(nominal, preparation) * std::max(finer, 1.0);
    if (scale <= 1.0)
        return drawn;
    const double pixels = double(nominal.width()) * double(nominal.height());
    scale = std::min({ scale, std::sqrt(double(kMaxPreparedRenderPixels) / pixels),
        double(kMaxPictureSide) / nominal.width(), double(kMaxPictureSide) / nominal.height() });
    if (scale <= 1.0)
        return drawn;
    // Rounded down, so the cap holds; a page this fine needs no extra pixel.
    const auto side = [scale](int length) { return std::clamp(int(length * scale), length, kMaxPictureSide); };
    return QSize(side(nominal.width()), side(nominal.height()));
}

QRect scaledCrop(const QRect& crop, QSize rotated, QSize decoded)
{
    const auto scaledRange = [](std::int64_t first, std::int64_t length, std::int64_t from, std::int64_t to) {
        std::int64_t begin = first * to / from;
        std::int64_t end = ((first + length) * to + from - 1) / from;
        begin = std::clamp<std::int64_t>(begin, 0, to - 1);
        end = std::clamp<std::int64_t>(end, begin + 1, to);
        return std::pair(int(begin), int(end - begin));
    };
    const auto [x, width] = scaledRange(crop.x(), crop.width(), rotated.width(), decoded.width());
    const auto [y, height] = scaledRange(crop.y(), crop.height(), rotated.height(), decoded.height());
    return QRect(x, y, width, height);
}

QRect unrotatedRect(const QRect& rect, QSize unrotated, int rotate)
{
    const int x0 = rect.x(), y0 = rect.y();
    const int x1 = x0 + rect.width(), y1 = y0 + rect.height();
    const int w = unrotated.width(), h = unrotated.height();
    switch (rotate) {
    case 90: // (x, y) went to (h - 1 - y, x)
        return QRect(y0, h - x1, rect.height(), rect.width());
    case 180:
        return QRect(w - x1, h - y1, rect.width(), rect.height());
    case 270: // (x, y) went to (y, w - 1 - x)
        return QRect(w - y1, x0, rect.height(), rect.width());
    default:
        return rect;
    }
}

QRect turnedRect(const QRect& rect, QSize size, int degrees)
{
    // Turning by d is undoing a turn by 360 - d of the turned picture.
    const int turn = ((degrees % 360) + 360) % 360;
    return unrotatedRect(rect, rotatedSize(size, turn), (360 - turn) % 360);
}

std::pair<int, int> gutterRange(int width)
{
    const int first = std::clamp(int((std::int64_t(width) * 2 + 4) / 5), 1, std::max(1, width - 1));
    const int last = std::clamp(int(std::int64_t(width) * 3 / 5), first, std::max(1, width - 1));
    return { first, last };
}

QList<RowSpan> cutRows(std::span<const bool> blankRows)
{
    const int rows = int(blankRows.size());
    if (rows == 0)
        return {};
    int firstInk = 0;
    while (firstInk < rows && blankRows[std::size_t(firstInk)])
        ++firstInk;
    if (firstInk == rows) // nothing but paper: one page, so nothing vanishes without a trace
        return { RowSpan { 0, std::min(rows, kPreparedPageSide) } };
    int lastInk = rows - 1;
    while (blankRows[std::size_t(lastInk)])
        --lastInk;

    // The ink's rows, and margins of paper round them as far as they fit on
    // the same pages: the rest of the paper is dropped.
    const int pages = (lastInk + 1 - firstInk + kPreparedPageSide - 1) / kPreparedPageSide;
    const int room = pages * kPreparedPageSide - (lastInk + 1 - firstInk);
    int above = std::min(firstInk, kCutMargin);
    int below = std::min(rows - 1 - lastInk, kCutMargin);
    while (above + below > room)
        --(above >= below ? above : below);
    const int top = firstInk - above;
    const int end = lastInk + 1 + below;

    QList<RowSpan> spans;
    int start = top;
    for (int left = pages; left > 0; --left) {
        const int remaining = end - start;
        int height = remaining;
        if (left > 1) {
            // Balanced over the pages left; the rest must fit on them.
            const int balanced = (remaining + left / 2) / left;
            const int least = std::max(1, remaining - (left - 1) * kPreparedPageSide);
            const int most = std::min(kPreparedPageSide, remaining - (left - 1));
            height = std::clamp(balanced, least, most);
            for (int distance = 0; distance <= kCutReach; ++distance) {
                const int shorter = balanced - distance, longer = balanced + distance;
                // The cut row is the page's last.
                if (shorter >= least && shorter <= most && blankRows[std::size_t(start + shorter - 1)]) {
                    height = shorter;
                    break;
                }
                if (longer >= least && longer <= most && blankRows[std::size_t(start + longer - 1)]) {
                    height = longer;
                    break;
                }
            }
        }
        spans << RowSpan { start, height };
        start += height;
    }
    // A page of paper between two far-apart paragraphs is no page.
    spans.removeIf([&](const RowSpan& span) {
        return std::all_of(
            blankRows.begin() + span.top, blankRows.begin() + span.top + span.rows, [](bool blank) { return blank; });
    });
    return spans;
}

} // namespace quorvel
