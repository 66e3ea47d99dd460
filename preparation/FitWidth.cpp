#include "preparation/FitWidth.h"

#include "pictures/SharpResample.h"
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
    const QImage scaled = resampleSharp(picture, QSize(kPreparedPageSide, int(height)));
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
    const QList<RowSpan> spans = cutRows(std::span<const bool>(blank.get(), std::size_t(scaled.height())));
    if (spans.size() == 1 && spans.front().rows == scaled.height())
        return { scaled }; // a single piece is the whole: no copy
    QList<QImage> pieces;
    for (const RowSpan& span : spans) {
        pieces << scaled.copy(0, span.top, scaled.width(), span.rows);
        if (pieces.back().isNull())
            throw std::bad_alloc();
    }
    return pieces;
}

} // namespace quorvel
