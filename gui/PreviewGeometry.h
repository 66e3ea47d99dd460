// The proportional-stretch rule of the preview: the largest size that fits
// the area with the picture's ratio kept, computed in floating point and
// truncated.
#pragma once

#include <QSize>

namespace quorvel {

QSize previewDrawnSize(QSize picture, QSize area);

} // namespace quorvel
