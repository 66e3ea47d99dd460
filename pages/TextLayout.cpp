#include "pages/TextLayout.h"

#include <algorithm>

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
    const auto fits = [&](qsizetype length) { return width(rest.first(length)) <= maxWidth; };

    // Invariant: `fitting` is 0 or a length that fits; `tooLong` does not fit.
    qsizetype fitting = 0;
    qsizetype tooLong = size;
    if (size <= kWholeRestLimit) {
        if (fits(size))
            return size;
    } else {
        for (qsizetype probe = kFirstProbe;; probe *= 2) {
            if (probe >= size) {
                if (fits(size))
                    return size;
                break;
            }
            if (!fits(probe)) {
                tooLong = probe;
                break;
            }
            fitting = probe;
        }
    }
    while (tooLong - fitting > 1) {
        const qsizetype middle = fitting + (tooLong - fitting) / 2;
        if (fits(middle))
            fitting = middle;
        else
            tooLong = middle;
    }
    for (bool moved = true; moved;) {
        moved = false;
        for (qsizetype length = std::min(size, fitting + kGuardWindow); length > fitting; --length) {
            if (length != tooLong && fits(length)) {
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
