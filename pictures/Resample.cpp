// Placeholder until the Lanczos filter lands.
#include "pictures/Resample.h"

namespace quorvel {

QImage resampleImage(const QImage& source, QSize target)
{
    return source.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace quorvel
