// Straightening a skewed scan: the angle of its text lines found by a
// projection profile on a reduced copy, and the page turned back by it.
// Hand-written because no Debian library of the build's does a skew search
// on a QImage (Leptonica would add a large dependency for one function).
#pragma once

#include <QImage>
#include <QTransform>
#include <cstdint>
#include <vector>

namespace quorvel {

struct ScanGray;

// Text lines are searched between -kMaxSkew and +kMaxSkew degrees.
constexpr double kMaxSkew = 10.0;

// The clockwise angle in degrees (within kMaxSkew, to about 0.05) by which
// the text lines of `page` are turned; 0 when it holds too little ink or no
// lines stand out, or when they are within 0.1 degrees of level.
double detectSkew(const QImage& page);

// The same from a reduced copy of the page (see scanGray, kPageScanSide) and
// its page ink (pageInk): ink of a scanner's border counts for nothing.
double detectSkew(const ScanGray& gray, const std::vector<std::uint8_t>& ink);

// The size of the canvas straighten turns a page of `size` onto, and where
// a point of the page lands on it.
QSize straightenedSize(QSize size, double degrees);
QTransform straighteningTransform(QSize size, double degrees);

// `page` turned by `degrees` anticlockwise (so detectSkew's angle makes it
// straight) on a canvas that holds all of it, the corners filled with
// `paper`. Returned unchanged when `degrees` is 0.
QImage straighten(const QImage& page, double degrees, QRgb paper);

// `part` of the canvas that straighten turns `page` onto (of `page` itself
// when `degrees` is 0), on a margin of `paper` `margin` pixels wide: only the
// pixels kept are drawn.
QImage straightenedPart(const QImage& page, double degrees, const QRect& part, int margin, QRgb paper);

} // namespace quorvel
