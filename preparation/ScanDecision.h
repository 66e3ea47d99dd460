// What a scanned picture needs, decided from the picture itself when an
// entry is prepared as scans: a spread is split at its gutter, a page with
// ink is straightened (where a skew is found), trimmed and cleaned up, and a
// tall column of content is fit to width. Plain functions of the picture, so
// the build, the preview and the tests decide alike.
#pragma once

#include "core/PagePreparation.h"

#include <QImage>

namespace quorvel {

// A picture up to this much wider than high is one page, never a spread.
constexpr double kSpreadAspect = 1.2;

// Content at least this much taller than wide is fit to width: at the page's
// width its text is this much larger, on two pages or more.
constexpr double kColumnAspect = 1.25;

// Whether `picture` (rotated and cropped) is two pages side by side: wider
// than kSpreadAspect, a band about its gutter (findGutter) that the lines of
// ink meet without crossing (a shadow or a fold in it is no ink), and ink on
// both sides of it. A page whose lines, picture or rules cross the middle
// stays whole; so does a page not wider than kSpreadAspect, whatever gap
// lies in its middle.
bool isSpread(const QImage& picture);

// The steps for one scanned picture (rotated and cropped already, so the
// result has neither), run by preparePictures as an ordinary preparation:
// split when it is a spread, in the order `entry.split` names (left first
// when it names none); straighten, trim and clean up when it holds ink; fit
// to width when a page's content is a column kColumnAspect taller than wide.
// Steps `entry` asks for itself are kept.
PagePreparation decideScanSteps(const QImage& picture, const PagePreparation& entry);

} // namespace quorvel
