// Feeds odd sizes to the crop and split arithmetic of page preparation: a
// nominal size (1 x N and N x 1 included), a rotation and a crop from the
// first bytes go through preparedDrawSize, scaledCrop and unrotatedRect, whose
// results must lie within their pictures, and preparedRenderSize within its
// cap; fit to width's cut of a column of rows (blank or ink, from the same
// bytes read apart) must give as few pages as the ink needs, none over the
// page's height and none without ink, holding every row of ink once; then a
// small picture of such a size (its pixels from the rest) goes through every
// step.
#include "core/Error.h"
#include "preparation/PagePreparer.h"
#include "preparation/PreparationGeometry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    unsigned take(int count)
    {
        unsigned value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 8 | (at < size ? data[at++] : 0u);
        return value;
    }
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// A column of up to 2047 rows in runs of blank and ink rows.
void checkCut(Bytes& bytes)
{
    const int rows = int(bytes.take(2) % 2048);
    std::unique_ptr<bool[]> blank(new bool[std::size_t(rows) + 1]);
    for (int y = 0; y < rows;) {
        const unsigned run = bytes.take(1);
        for (int k = 0; k <= int(run & 0x7f) && y < rows; ++k)
            blank[std::size_t(y++)] = run & 0x80;
    }
    const QList<quorvel::RowSpan> spans = quorvel::cutRows(std::span<const bool>(blank.get(), std::size_t(rows)));
    int firstInk = 0, lastInk = rows - 1;
    while (firstInk < rows && blank[std::size_t(firstInk)])
        ++firstInk;
    while (lastInk >= 0 && blank[std::size_t(lastInk)])
        --lastInk;
    if (rows == 0) {
        check(spans.isEmpty());
        return;
    }
    if (firstInk == rows) {
        check(spans.size() == 1 && spans[0].top == 0 && spans[0].rows == std::min(rows, quorvel::kPreparedPageSide));
        return;
    }
    const int side = quorvel::kPreparedPageSide;
    check(!spans.isEmpty() && spans.size() <= (lastInk - firstInk + side) / side);
    int from = 0;
    for (const quorvel::RowSpan& span : spans) {
        check(span.top >= from && span.rows >= 1 && span.rows <= side && span.top + span.rows <= rows);
        for (int y = from; y < span.top; ++y)
            check(blank[std::size_t(y)]); // only paper is left out
        check(!std::all_of(
            &blank[std::size_t(span.top)], &blank[std::size_t(span.top + span.rows)], [](bool b) { return b; }));
        from = span.top + span.rows;
    }
    for (int y = from; y < rows; ++y)
        check(blank[std::size_t(y)]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvel;
    Bytes column { data, size }; // read apart, so the fields below keep their bytes
    checkCut(column);
    Bytes bytes { data, size };
    const unsigned flags = bytes.take(1);
    // Sides up to 65535, often 1.
    const auto side = [&] { return flags & 0x80 ? 1 + int(bytes.take(2) % 65535) : 1 + int(bytes.take(1) % 8); };
    const QSize nominal(side(), side());
    PagePreparation preparation;
    preparation.rotate = int(flags & 3) * 90;
    preparation.split = PagePreparation::Split((flags >> 2) % 3);
    preparation.deskew = flags & 0x10;
    preparation.trim = flags & 0x20;
    preparation.fitWidth = flags & 0x40;
    const unsigned more = bytes.take(1);
    preparation.clean = more & 2;
    preparation.scan = more & 4;
    if (more & 1)
        preparation.crop
            = QRect(int(bytes.take(2)), int(bytes.take(2)), 1 + int(bytes.take(2)), 1 + int(bytes.take(2)));

    const QSize rotated = rotatedSize(nominal, preparation.rotate);
    const QSize drawn = preparedDrawSize(nominal, preparation);
    check(drawn.width() >= 1 && drawn.height() >= 1 && drawn.width() <= nominal.width()
        && drawn.height() <= nominal.height());
    const QSize render = preparedRenderSize(nominal, preparation);
    check(render.width() >= drawn.width() && render.height() >= drawn.height()
        && std::int64_t(render.width()) * render.height()
            <= std::max(kMaxPreparedRenderPixels, std::int64_t(drawn.width()) * drawn.height()));
    const bool inside = cropRefusal(preparation, rotated).isEmpty();
    if (preparation.crop && inside) {
        const QSize turned = rotatedSize(drawn, preparation.rotate);
        const QRect scaled = scaledCrop(*preparation.crop, rotated, turned);
        check(!scaled.isEmpty() && QRect(QPoint(0, 0), turned).contains(scaled));
        const QRect back = unrotatedRect(scaled, drawn, preparation.rotate);
        check(back.size() == rotatedSize(scaled.size(), preparation.rotate));
        check(QRect(QPoint(0, 0), drawn).contains(back));
    }
    const auto [first, last] = gutterRange(nominal.width());
    check(first >= 1 && first <= last && (nominal.width() < 2 || last <= nominal.width() - 1));

    // The steps on a picture small enough to run quickly. Fit to width
    // enlarges a page to kPreparedPageSide wide, and its cost follows the
    // rows it makes, 480 h / w: a 1 x 89 page became 42 720 rows, half a
    // second under the sanitizers, and even a square page's 480 rows cost
    // 13 ms. Its pieces and their cut show as well on a few rows, so with fit
    // to width the picture and the crop are at least sixteen times as wide
    // as they are high once turned (at most 30 rows of 480 before the split,
    // the turn and the trim). 1 x N and N x 1 pictures take every other step.
    // A scan may decide to fit to width, so it is kept as wide.
    const bool wideOnly = preparation.fitWidth || preparation.scan;
    QSize small(1 + nominal.width() % 97, 1 + nominal.height() % 89);
    if (wideOnly) {
        const int wide = 16 + nominal.width() % 82;
        small = rotatedSize(QSize(wide, 1 + nominal.height() % (wide / 16)), preparation.rotate);
    }
    QImage image(small, QImage::Format_RGB32);
    for (int y = 0; y < small.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < small.width(); ++x)
            row[x] = bytes.take(1) & 1 ? qRgb(20, 20, 20) : qRgb(240, 240, 230);
    }
    if (preparation.crop) {
        const QRect& crop = *preparation.crop;
        const int wide = wideOnly ? 16 + crop.width() % 82 : 1 + crop.width() % 97;
        const int high = 1 + crop.height() % (wideOnly ? wide / 16 : 89);
        preparation.crop = QRect(crop.x() % 97, crop.y() % 89, wide, high);
    }
    const bool smallInside = cropRefusal(preparation, rotatedSize(small, preparation.rotate)).isEmpty();
    try {
        PreparedSteps steps;
        const QList<QImage> pages
            = preparePictures(Picture(std::make_shared<RasterPicture>(image)), preparation, &steps);
        check(smallInside && !pages.isEmpty() && steps.pages == int(pages.size()));
        check(!steps.applied.scan && (!preparation.scan || (!steps.applied.crop && steps.applied.rotate == 0)));
        int rows = 0;
        for (const QImage& page : pages) {
            check(!page.isNull());
            if (steps.applied.fitWidth)
                check(page.width() == kPreparedPageSide && page.height() <= kPreparedPageSide);
            rows += page.height();
        }
        if (!preparation.fitWidth && !preparation.scan && preparation.split != PagePreparation::Split::None
            && !preparation.deskew && !preparation.trim && pages.size() == 2)
            check(pages[0].height() == pages[1].height());
        (void)rows;
    } catch (const Error&) {
        check(!smallInside);
    }
    return 0;
}
