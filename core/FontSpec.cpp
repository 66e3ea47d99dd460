#include "core/FontSpec.h"

#include <algorithm>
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

int fontPixelSize(int size)
{
    double pixels = 0;
    if (size > 0)
        pixels = std::round(size * double(kScreenDpi) / 72.0);
    else if (size < 0)
        pixels = -double(size);
    else
        pixels = pointsToPixels(kDefaultFontSize);
    return static_cast<int>(std::clamp(pixels, 1.0, double(kMaxFontPixels)));
}

} // namespace quorvel
