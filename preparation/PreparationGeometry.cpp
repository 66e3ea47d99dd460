#include "preparation/PreparationGeometry.h"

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

QSize preparedDrawSize(QSize nominal, const PagePreparation& preparation)
{
    if (nominal.isEmpty())
        return nominal;
    if (preparation.scan) {
        // Decided once decoded: drawn fine enough for the finest the decision can give.
        PagePreparation finest = preparation;
        finest.scan = false;
        finest.split = PagePreparation::Split::LeftFirst;
        finest.trim = finest.fitWidth = true;
        return preparedDrawSize(nominal, finest);
    }
    const QSize rotated = rotatedSize(nominal, preparation.rotate);
    if (!cropRefusal(preparation, rotated).isEmpty())
        return QSize(1, 1);
    QSize piece = preparation.crop ? preparation.crop->size() : rotated;
    if (preparation.split != PagePreparation::Split::None && piece.width() > piece.height())
        piece.setWidth((piece.width() + 1) / 2);
    double scale = double(kPreparedPageSide) / piece.width();
    if (!preparation.fitWidth)
        scale = std::min(scale, double(kPreparedPageSide) / piece.height());
    if (preparation.trim)
        scale *= kTrimHeadroom;
    if (scale >= 0.5)
        return nominal;
    // Up to the next eighth: the size JPEG's DCT scaling gives, so the picture
    // is taken as decoded, without a further resampling.
    const int eighths = std::max(1, int(std::ceil(scale * 8 - 1e-9)));
    const auto side
        = [eighths](int length) { return std::clamp(int((std::int64_t(length) * eighths + 7) / 8), 1, length); };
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

QList<int> cutHeights(std::span<const bool> blankRows)
{
    QList<int> heights;
    const std::size_t rows = blankRows.size();
    std::size_t start = 0;
    while (rows - start > std::size_t(kPreparedPageSide)) {
        int height = kPreparedPageSide;
        for (int candidate = kPreparedPageSide; candidate > kPreparedPageSide - kCutReach; --candidate) {
            if (blankRows[start + std::size_t(candidate) - 1]) {
                height = candidate;
                break;
            }
        }
        heights << height;
        start += std::size_t(height);
    }
    if (rows > start)
        heights << int(rows - start);
    return heights;
}

} // namespace quorvel
