// Where a two-page spread is cut: the vertical band in the middle fifth of
// its width with the least ink, light paper or a dark shadow alike. Ink is
// counted as changes from one row to the next, so a band that stays the same
// down the page (a fold's shadow) counts as empty however dark it is.
#pragma once

#include <QImage>

namespace quorvel {

// The first column of the right page of `spread` (at least 2 wide): within
// the middle fifth, in the widest band that is nearly free of ink, on its
// darkest stretch when the band holds a shadow, else in its middle.
int findGutter(const QImage& spread);

} // namespace quorvel
