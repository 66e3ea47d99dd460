// The window/viewport mapping from logical units to device units.
#pragma once

#include <QPointF>
#include <QTransform>

namespace quorvel {

struct MetaCommand;

struct MetafileMapping {
    int mapMode = 1; // MM_TEXT
    QPointF windowOrg { 0, 0 };
    QPointF windowExt { 1, 1 };
    QPointF viewportOrg { 0, 0 };
    QPointF viewportExt { 1, 1 };

    // Applies a mapping command (SetMapMode to ScaleViewportExt); returns
    // false for any other command. `onlyScalable` ignores mapping modes other
    // than isotropic and anisotropic.
    bool apply(const MetaCommand& command, bool onlyScalable);
    // Logical to device units; the fixed modes use the device resolution given.
    QTransform transform(double pixelsPerMmX, double pixelsPerMmY) const;
};

} // namespace quorvel
