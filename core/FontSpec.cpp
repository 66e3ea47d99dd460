#include "core/FontSpec.h"

#include <cmath>

namespace quorvel {

int pointsToPixels(int points)
{
    return static_cast<int>(std::lround(points * double(kScreenDpi) / 72.0));
}

int pixelsToPoints(int pixels)
{
    return static_cast<int>(std::lround(pixels * 72.0 / double(kScreenDpi)));
}

} // namespace quorvel
