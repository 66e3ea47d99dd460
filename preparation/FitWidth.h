// Fit to width: a tall picture scaled to the page's width and cut into as
// few pages of about equal height as it needs, between its lines of text.
#pragma once

#include <QImage>
#include <QList>

namespace quorvel {

// `picture` scaled to kPreparedPageSide wide (sharpened where that reduces
// it, for small text), cut into pieces at most that high (see cutRows); a
// row is blank when none of its pixels is ink against `paper`'s level. The
// pieces hold every row of ink once, in order; paper above and below the ink
// is dropped but for a narrow margin.
QList<QImage> fitToWidth(const QImage& picture, QRgb paper);

} // namespace quorvel
