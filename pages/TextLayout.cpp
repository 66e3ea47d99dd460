#include "pages/TextLayout.h"

#include <QChar>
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

// Characters that join the one before into one cluster for the text engine.
bool joinsPrevious(char32_t c)
{
    if (c < 0x300)
        return false; // Latin letters, digits, punctuation: the common case, decided at once
    if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF))
        return true; // conjoining Hangul jamo
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format: // joiners, variation and tag characters
        return true;
    default:
        return false;
    }
}

} // namespace

qsizetype fragmentLimit(QStringView rest)
{
    const qsizetype size = rest.size();
    const qsizetype end = std::min(size, kMaxFragmentLength);
    qsizetype run = 0;
    qsizetype i = 0;
    while (i < end) {
        char32_t c = rest[i].unicode();
        qsizetype units = 1;
        if (rest[i].isHighSurrogate() && i + 1 < size && rest[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(rest[i], rest[i + 1]);
            units = 2;
        }
        if (!joinsPrevious(c))
            run = 0;
        else if (++run > kMaxJoiningRun)
            return i; // i >= kMaxJoiningRun: the run's start stays on this fragment
        if (i + units > end)
            break; // a pair across the length limit goes to the next fragment
        i += units;
    }
    return std::max<qsizetype>(i, 1);
}

qsizetype fittingLength(QStringView rest, const TextWidth& width, int maxWidth)
{
    const qsizetype size = rest.size();
    // No prefix past the limit is measured; for ordinary text it lies beyond
    // every length the search looks at.
    const qsizetype limit = fragmentLimit(rest);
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
    qsizetype tooLong = limit;
    int tooLongWidth = -1;
    if (size <= kWholeRestLimit) {
        tooLongWidth = widthOf(limit);
        if (tooLongWidth <= maxWidth)
            return limit;
    } else {
        for (qsizetype probe = kFirstProbe;; probe *= 2) {
            if (probe >= limit) {
                if (widthOf(limit) <= maxWidth)
                    return limit;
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
        for (qsizetype length = std::min(limit, fitting + kGuardWindow); length > fitting; --length) {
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

qsizetype TextPageLayout::placeFragment(QStringView rest)
{
    const qsizetype length = fittingLength(rest, width_);
    page_.fragments.push_back({ rest.first(length), y_ });
    y_ += params_.lineHeight;
    if (y_ + params_.lineHeight > params_.pageHeight) {
        emitPage_(page_);
        page_ = LaidOutPage();
        y_ = kTextTop;
    }
    return length;
}

qsizetype TextPageLayout::addLineStart(QStringView part)
{
    // A cut looks at most kMaxFragmentLength + 1 code units ahead, so with
    // this many known it falls where it falls in the whole line.
    qsizetype placed = 0;
    while (part.size() - placed >= kLineStartLookahead)
        placed += placeFragment(part.sliced(placed));
    lineStarted_ = lineStarted_ || placed > 0;
    return placed;
}

void TextPageLayout::addLine(QStringView line)
{
    static constexpr char16_t kSpace[] = u" ";
    QStringView rest = line.isEmpty() && !lineStarted_ ? QStringView(kSpace, 1) : line;
    lineStarted_ = false;
    while (!rest.isEmpty())
        rest = rest.sliced(placeFragment(rest));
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
