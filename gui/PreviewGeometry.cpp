#include "gui/PreviewGeometry.h"

namespace quorvel {

QSize previewDrawnSize(QSize picture, QSize area)
{
    if (picture.isEmpty() || area.isEmpty())
        return QSize();
    const double ratio = double(picture.width()) / double(picture.height());
    const double areaWidth = area.width();
    const double areaHeight = area.height();
    double width = 0;
    double height = 0;
    if (picture.width() > picture.height()) {
        width = areaWidth;
        height = int(areaWidth / ratio);
        if (height > areaHeight) {
            height = areaHeight;
            width = int(areaHeight * ratio);
        }
    } else {
        height = areaHeight;
        width = int(areaHeight * ratio);
        if (width > areaWidth) {
            width = areaWidth;
            height = int(areaWidth / ratio);
        }
    }
    return QSize(int(width), int(height));
}

} // namespace quorvel
