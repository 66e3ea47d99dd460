#include "pages/TextLayout.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

// Rests up to this length are first measured whole, as the one-at-a-time rule
// does; longer ones are never measured whole.
constexpr qsizetype kWholeRestLimit = 1024;
constexpr qsizetype kFirstProbe = 32;
// Kerning and contextual shaping can make a prefix narrower than a shorter
// one; lengths this far past the found boundary are checked as well.
constexpr qsizetype kGuardWindow = 6;

} // namespace

qsizetype fittingLength(QStringView rest, const TextWidth& width, int maxWidth)
{
    const qsizetype size = rest.size();
    // Lengths measured in this call with their widths, so that no prefix is
    // measured twice.
    std::vector<std::pair<qsizetype, int>> measured;
    const auto widthOf = [&](qsizetype length) {
        for (const auto& [known, knownWidth] : measured) {
            if (known == length)
                return knownWidth;
        }
        measured.emplace_back(length, width(rest.first(length)));
        return measured.back().second;
    };

    // Invariant: `fitting` is 0 or a length that fits; `tooLong` does not fit.
    // Their widths, when measured, guide the search; 0 and -1 when not.
    qsizetype fitting = 0;
    int fittingWidth = 0;
    qsizetype tooLong = size;
    int tooLongWidth = -1;
    if (size <= kWholeRestLimit) {
        tooLongWidth = widthOf(size);
        if (tooLongWidth <= maxWidth)
            return size;
    } else {
        for (qsizetype probe = kFirstProbe;; probe *= 2) {
            if (probe >= size) {
                if (widthOf(size) <= maxWidth)
                    return size;
                break;
            }
            const int probeWidth = widthOf(probe);
            if (probeWidth > maxWidth) {
                tooLong = probe;
                tooLongWidth = probeWidth;
                break;
            }
            fitting = probe;
            fittingWidth = probeWidth;
        }
    }
    // Where the widths grow with the length, the width's share of the room
    // left points close to the boundary: probe there (expected to fit), then
    // one further (expected not to); halve the bracket when that fails or
    // the widths do not grow.
    bool halveNext = false;
    while (tooLong - fitting > 1) {
        qsizetype probe = fitting + (tooLong - fitting) / 2;
        if (!halveNext && tooLongWidth > fittingWidth) {
            const qsizetype estimate = fitting
                + qsizetype(
                    std::int64_t(maxWidth - fittingWidth) * (tooLong - fitting) / (tooLongWidth - fittingWidth));
            probe = std::clamp(estimate, fitting + 1, tooLong - 1);
        }
        const qsizetype bracket = tooLong - fitting;
        const int probeWidth = widthOf(probe);
        if (probeWidth <= maxWidth) {
            fitting = probe;
            fittingWidth = probeWidth;
            if (fitting + 1 < tooLong) {
                const int nextWidth = widthOf(fitting + 1);
                if (nextWidth <= maxWidth) {
                    fitting = fitting + 1;
                    fittingWidth = nextWidth;
                } else {
                    tooLong = fitting + 1;
                    tooLongWidth = nextWidth;
                }
            }
        } else {
            tooLong = probe;
            tooLongWidth = probeWidth;
        }
        halveNext = (tooLong - fitting) * 2 > bracket;
    }
    for (bool moved = true; moved;) {
        moved = false;
        for (qsizetype length = std::min(size, fitting + kGuardWindow); length > fitting; --length) {
            if (length != tooLong && widthOf(length) <= maxWidth) {
                fitting = length;
                moved = true;
                break;
            }
        }
    }
    // A character outside the Basic Multilingual Plane is two code units, cut
    // whole: the fragment ends before it or, alone on its line, after it.
    const auto splitsPair
        = [&rest](qsizetype length) { return rest[length - 1].isHighSurrogate() && rest[length].isLowSurrogate(); };
    if (fitting > 0 && fitting < size && splitsPair(fitting))
        --fitting;
    if (fitting > 0)
        return fitting;
    return size > 1 && splitsPair(1) ? 2 : 1;
}

TextPageLayout::TextPageLayout(const TextLayoutParams& params, TextWidth width, PageSink emitPage)
    : params_(params)
    , width_(std::move(width))
    , emitPage_(std::move(emitPage))
    , y_(params.heading ? kTextTop + params.lineHeight : kTextTop)
{
    page_.heading = params.heading;
}

void TextPageLayout::addLine(QStringView line)
{
    static constexpr char16_t kSpace[] = u" ";
    QStringView rest = line.isEmpty() ? QStringView(kSpace, 1) : line;
    while (!rest.isEmpty()) {
        const qsizetype length = fittingLength(rest, width_);
        page_.fragments.push_back({ rest.first(length), y_ });
        rest = rest.sliced(length);
        y_ += params_.lineHeight;
        if (y_ + params_.lineHeight > params_.pageHeight) {
            emitPage_(page_);
            page_ = LaidOutPage();
            y_ = kTextTop;
        }
    }
}

void TextPageLayout::finish()
{
    emitPage_(page_);
}

void layoutTextPages(const std::vector<QStringView>& lines, const TextLayoutParams& params, const TextWidth& width,
    const PageSink& emitPage)
{
    TextPageLayout layout(params, width, emitPage);
    for (const QStringView line : lines)
        layout.addLine(line);
    layout.finish();
}

} // namespace quorvel
