#include "pictures/metafile/MetafileMapping.h"

#include "pictures/metafile/MetafileGdi.h"
#include "pictures/metafile/MetafileProgram.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

using namespace gdi;

namespace {

QPointF scaled(QPointF extent, const MetaCommand& command)
{
    const auto a = command.arg;
    const double x = a[1] != 0 ? extent.x() * a[0] / a[1] : extent.x();
    const double y = a[3] != 0 ? extent.y() * a[2] / a[3] : extent.y();
    return { x, y };
}

void setExtent(QPointF& extent, QPointF value)
{
    if (value.x() != 0 && value.y() != 0 && std::isfinite(value.x()) && std::isfinite(value.y()))
        extent = value;
}

} // namespace

bool MetafileMapping::apply(const MetaCommand& command, bool onlyScalable)
{
    const auto a = command.arg;
    switch (command.op) {
    case MetaOp::SetMapMode:
        if (a[0] >= MM_TEXT && a[0] <= MM_ANISOTROPIC
            && (!onlyScalable || a[0] == MM_ISOTROPIC || a[0] == MM_ANISOTROPIC))
            mapMode = a[0];
        return true;
    case MetaOp::SetWindowOrg:
        windowOrg = QPointF(a[0], a[1]);
        return true;
    case MetaOp::SetWindowExt:
        setExtent(windowExt, QPointF(a[0], a[1]));
        return true;
    case MetaOp::SetViewportOrg:
        viewportOrg = QPointF(a[0], a[1]);
        return true;
    case MetaOp::SetViewportExt:
        setExtent(viewportExt, QPointF(a[0], a[1]));
        return true;
    case MetaOp::OffsetWindowOrg:
        windowOrg += QPointF(a[0], a[1]);
        return true;
    case MetaOp::OffsetViewportOrg:
        viewportOrg += QPointF(a[0], a[1]);
        return true;
    case MetaOp::ScaleWindowExt:
        setExtent(windowExt, scaled(windowExt, command));
        return true;
    case MetaOp::ScaleViewportExt:
        setExtent(viewportExt, scaled(viewportExt, command));
        return true;
    default:
        return false;
    }
}

QTransform MetafileMapping::transform(double pixelsPerMmX, double pixelsPerMmY) const
{
    double sx = 1, sy = 1;
    // Millimetres per logical unit of the fixed mapping modes; their y axis points up.
    static constexpr double millimetres[] = { 0.1, 0.01, 0.254, 0.0254, 25.4 / 1440 };
    switch (mapMode) {
    case MM_LOMETRIC:
    case MM_HIMETRIC:
    case MM_LOENGLISH:
    case MM_HIENGLISH:
    case MM_TWIPS: {
        const double unit = millimetres[mapMode - MM_LOMETRIC];
        sx = unit * pixelsPerMmX;
        sy = -unit * pixelsPerMmY;
        break;
    }
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC: {
        sx = viewportExt.x() / windowExt.x();
        sy = viewportExt.y() / windowExt.y();
        if (mapMode == MM_ISOTROPIC) {
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        break;
    }
    default:
        break;
    }
    return QTransform(sx, 0, 0, sy, viewportOrg.x() - windowOrg.x() * sx, viewportOrg.y() - windowOrg.y() * sy);
}

} // namespace quorvel
