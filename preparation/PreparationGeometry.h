// The arithmetic of a page preparation: the rotated size, whether a crop lies
// within a picture, the size a picture is decoded at for its prepared pages,
// a crop carried to the decoded pixels and back through the rotation, and
// where fit to width cuts a tall picture. Plain integers only, so every
// picture size (1 x N too) is safe here.
#pragma once

#include "core/PagePreparation.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <span>

namespace quorvel {

// The page's width and largest height (pages/PageLayout.h, which this layer
// may not include).
constexpr int kPreparedPageSide = 480;

// Fit to width looks this many rows either side of a balanced cut for a
// blank one.
constexpr int kCutReach = kPreparedPageSide / 4;

// Fit to width keeps at most this many blank rows above the first row of ink
// and below the last, where they add no page.
constexpr int kCutMargin = 8;

// The most pixels a page drawn from vectors (a PDF page) is rendered with for
// its preparation: with the render's own copies and the preparation's, such
// a page stays within the build's picture memory (256 MiB).
constexpr std::int64_t kMaxPreparedRenderPixels = std::int64_t(8) << 20;

// `size` turned by `rotate` (0, 90, 180, 270) degrees.
QSize rotatedSize(QSize size, int rotate);

// Empty when the preparation's crop lies within a picture of `rotated` size
// (or it has none), else the message that skips the entry.
QString cropRefusal(const PagePreparation& preparation, QSize rotated);

// Trimming takes margins off, so the rest is drawn larger: the picture is
// decoded this much finer (margins of a tenth on each side).
constexpr double kTrimHeadroom = 1.25;

// The size, upright and before the rotation, to decode a picture of
// `nominal` size at so its prepared pages are drawn without enlarging: the
// page rule's (or fit to width's) scale for the pieces the picture becomes,
// times kTrimHeadroom when trimming, rounded up to eighths of the nominal
// size (JPEG's DCT scales). Half the nominal size or more: the nominal size.
// 1 x 1 when the crop lies outside (the entry is skipped anyway). A scan's
// steps are not known before decoding: drawn as if split, trimmed and fit
// to width, the finest they can need.
QSize preparedDrawSize(QSize nominal, const PagePreparation& preparation);

// The size to render a picture drawn from vectors (a PDF page) of `nominal`
// size at for its prepared pages: finer than `nominal` where the pages need
// it (a crop or a split enlarges what is left), by the same scale as
// preparedDrawSize times `finer` (where a first render, trimmed, was found
// to fall short by as much), at most kMaxPreparedRenderPixels and
// kMaxPictureSide a side; otherwise preparedDrawSize.
QSize preparedRenderSize(QSize nominal, const PagePreparation& preparation, double finer = 1.0);

// `crop`, in pixels of a picture of `rotated` size, in pixels of the same
// picture decoded at `decoded` (rotated too): the smallest rectangle that
// covers it, at least one pixel, within the picture.
QRect scaledCrop(const QRect& crop, QSize rotated, QSize decoded);

// `rect` in a picture of `unrotated` size turned by `rotate`: the same
// pixels in the picture before turning.
QRect unrotatedRect(const QRect& rect, QSize unrotated, int rotate);

// `rect`, in pixels of a picture of `size`, in the same picture turned a
// further `degrees` (90, 180, 270) clockwise: the same pixels, so a crop
// keeps its content when its entry is rotated.
QRect turnedRect(const QRect& rect, QSize size, int degrees);

// The range of columns [first, last] a gutter may lie in: the middle fifth
// of `width`, kept so both pages get one column at least (width >= 2).
std::pair<int, int> gutterRange(int width);

// A run of rows of a picture: the first and how many.
struct RowSpan {
    int top = 0;
    int rows = 0;
    bool operator==(const RowSpan&) const = default;
};

// Fit to width's pages of a picture whose rows are `blankRows` (true: no
// ink). The rows from the first ink to the last (with up to kCutMargin blank
// rows on either side where they add no page) make as few pages as their
// height needs, each at most kPreparedPageSide high, of about equal height:
// each page ends in the blank row nearest its balanced end within
// kCutReach, else at that end itself. A page that would hold no ink (a wide
// gap between paragraphs) is left out, so every page has ink and every row of
// ink is on one page, in order. Without any ink: the top kPreparedPageSide
// rows as the one page. Empty only for no rows.
QList<RowSpan> cutRows(std::span<const bool> blankRows);

} // namespace quorvel
