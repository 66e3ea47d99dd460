// Trimming a scan to its content: the box around the page's ink, leaving out
// a scanner's dark border and specks of dust, and the content set on a thin
// even margin of paper.
#pragma once

#include <QImage>
#include <QRect>

namespace quorvel {

// The rectangle of `page` that holds its content; empty when it has none.
// Ink joined into a patch no larger than a hundredth of the page's width
// (after joining what lies within that distance) is dust.
QRect contentBox(const QImage& page);

// Paints a scanner's dark border (see pageInk) over with `paper`, so that
// turning the page leaves no line of it inside the content.
void clearBorder(QImage& page, QRgb paper);

// The content of `page` on a margin of `paper` a fiftieth of its width (one
// pixel at least) all round; `page` unchanged when it has no content.
QImage trimmed(const QImage& page, QRgb paper);

} // namespace quorvel
