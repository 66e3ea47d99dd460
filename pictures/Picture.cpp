/*
 * Scales pictures to a requested size through resampleImage and draws them, with a null picture
 * giving transparent pixels or no drawing.
 */
#include "pictures/Picture.h"

#include "pictures/Resample.h"

#include <QPainter>

namespace quorvel {

// image_ is declared before nominal_, so the size fallback reads the finished image, not the
// moved-from pixels.
RasterPicture::RasterPicture(QImage pixels, QSize nominal)
    // Moved, so Qt converts in place where it can (no second copy of a
    // large picture).
    : image_(pixels.hasAlphaChannel() ? std::move(pixels).convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                      : std::move(pixels).convertToFormat(QImage::Format_RGB32))
    , nominal_(nominal.isValid() && !nominal.isEmpty() ? nominal : image_.size())
{
}

QImage RasterPicture::render(QSize target) const { return resampleImage(image_, target); }

QImage Picture::render(QSize target) const
{
    if (!data_) {
        QImage empty(target, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        return empty;
    }
    return data_->render(target);
}

void Picture::draw(QPainter& painter, const QRect& rect) const
{
    if (!data_ || rect.isEmpty())
        return;
    // The scaling happens in render, so drawImage gets an image of the rectangle's size and only a
    // position.
    painter.drawImage(rect.topLeft(), data_->render(rect.size()));
}

} // namespace quorvel
