// Trimming a scan to its content: the box around the page's ink, leaving out
// a scanner's dark border and specks of dust, and the content set on a thin
// even margin of paper.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

namespace quorvel {

struct ScanGray;

// The rectangle of `page` that holds its content; empty when it has none.
// Only ink darker than the paper round it counts (see PaperBackground), so
// the fringe of a shadow or of light falling off is paper. Ink joined into a
// patch no larger than a hundredth of the page's width (after joining what
// lies within that distance) is dust.
QRect contentBox(const QImage& page);

// The same from a reduced copy of a page of `size` and its page ink
// (pageInk), as it lies on the canvas that straighten turns the page onto by
// `degrees` (on the page itself when `degrees` is 0).
QRect contentBox(const ScanGray& gray, const std::vector<std::uint8_t>& ink, QSize size, double degrees);

// Paints a scanner's dark border (see pageInk) over with `paper`, so that
// turning the page leaves no line of it inside the content; light merely
// falling off towards an edge is no border and stays.
void clearBorder(QImage& page, QRgb paper);
void clearBorder(QImage& page, const ScanGray& gray, const std::vector<std::uint8_t>& ink, QRgb paper);

// The content of `page` on a margin of `paper` a fiftieth of its width (one
// pixel at least) all round; `page` unchanged when it has no content.
QImage trimmed(const QImage& page, QRgb paper);

// `box` of `page` straightened by `degrees` (see straighten), on the margin
// trimmed gives it: only the pixels kept are turned. `page` straightened when
// `box` is empty.
QImage straightenedContent(const QImage& page, double degrees, const QRect& box, QRgb paper);

} // namespace quorvel
