// Scaling a prepared scan down to its page with its small text kept
// legible: the Lanczos reduction followed by a light unsharp mask whose
// strength grows with the reduction, so thin strokes keep their darkness and
// the gaps between letters stay open. Hand-written because Qt has no unsharp
// mask and the filter is a few lines beside the resampler.
#pragma once

#include <QImage>
#include <QSize>

namespace quorvel {

// How much of the detail a reduction by `factor` (source / target, the
// larger of the two sides') is given back: none below kSharpenFrom, rising
// to kSharpenMost.
constexpr double kSharpenFrom = 1.15;
constexpr double kSharpenMost = 0.45;
double sharpenAmount(double factor);

// `source` scaled to `target` as resampleImage does; when that is a real
// reduction, sharpened afterwards. The same format as resampleImage gives.
QImage resampleSharp(const QImage& source, QSize target);

// Adds `amount` times the picture's detail (itself less its 3 x 3 binomial
// blur) to every channel of `image` (RGB32 or ARGB32 premultiplied),
// clamped to the byte range and, premultiplied, to the pixel's alpha.
void unsharpMask(QImage& image, double amount);

} // namespace quorvel
