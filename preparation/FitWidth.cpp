#include "preparation/FitWidth.h"

#include "pictures/Resample.h"
#include "preparation/PreparationGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace quorvel {

QList<QImage> fitToWidth(const QImage& picture, QRgb paper)
{
    const std::int64_t height = std::max<std::int64_t>(
        1, (std::int64_t(picture.height()) * kPreparedPageSide + picture.width() / 2) / picture.width());
    const QImage scaled = resampleImage(picture, QSize(kPreparedPageSide, int(height)));
    if (scaled.isNull())
        throw std::bad_alloc();
    const int paperLevel = qGray(paper);
    const int inkDelta = std::max(40, paperLevel / 4);
    const std::unique_ptr<bool[]> blank(new bool[std::size_t(scaled.height())]);
    for (int y = 0; y < scaled.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(scaled.constScanLine(y));
        blank[std::size_t(y)] = std::none_of(
            line, line + scaled.width(), [&](QRgb pixel) { return std::abs(qGray(pixel) - paperLevel) > inkDelta; });
    }
    const QList<int> heights = cutHeights(std::span<const bool>(blank.get(), std::size_t(scaled.height())));
    if (heights.size() == 1)
        return { scaled }; // a single piece is the whole: no copy
    QList<QImage> pieces;
    int top = 0;
    for (const int rows : heights) {
        pieces << scaled.copy(0, top, scaled.width(), rows);
        top += rows;
    }
    return pieces;
}

} // namespace quorvel
