// High-quality picture scaling: a separable Lanczos-3 filter whose support
// widens with the reduction, as ImageMagick's and Pillow's resize do. Qt's
// SmoothTransformation averages boxes and aliases visibly.
#pragma once

#include <QImage>
#include <QSize>

namespace quorvel {

// Scales `source` to `target` (both sides >= 1). The result is ARGB32
// premultiplied when the source has alpha, else RGB32.
QImage resampleImage(const QImage& source, QSize target);

} // namespace quorvel
