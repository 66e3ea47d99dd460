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
#include <span>

namespace quorvel {

// The page's width and largest height (pages/PageLayout.h, which this layer
// may not include).
constexpr int kPreparedPageSide = 480;

// Fit to width looks this many rows above a page's last row for a blank one.
constexpr int kCutReach = kPreparedPageSide / 4;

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

// The heights of fit to width's pages for a picture whose rows are
// `blankRows` (true: no ink): each page at most kPreparedPageSide high and
// ending in a blank row as near its limit as possible within kCutReach,
// else exactly kPreparedPageSide high. They add up to the rows given.
QList<int> cutHeights(std::span<const bool> blankRows);

} // namespace quorvel
