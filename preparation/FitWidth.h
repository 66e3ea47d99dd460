// Fit to width: a tall picture scaled to the page's width and cut into pages
// between its lines of text.
#pragma once

#include <QImage>
#include <QList>

namespace quorvel {

// `picture` scaled to kPreparedPageSide wide, cut into pieces at most that
// high (see cutHeights); a row is blank when none of its pixels is ink
// against `paper`'s level. The pieces hold every row once, in order.
QList<QImage> fitToWidth(const QImage& picture, QRgb paper);

} // namespace quorvel
