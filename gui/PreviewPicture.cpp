#include "gui/PreviewPicture.h"

#include "gui/PreviewGeometry.h"

#include <QPainter>

namespace quorvel {

PreviewPicture::PreviewPicture(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PreviewPic"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PreviewPicture::setPicture(const Picture& picture)
{
    picture_ = picture;
    cache_ = QImage();
    update();
}

QRect PreviewPicture::drawnRect() const
{
    if (picture_.isNull())
        return QRect();
    return QRect(QPoint(0, 0), previewDrawnSize(picture_.size(), size()));
}

void PreviewPicture::paintEvent(QPaintEvent*)
{
    const QRect rect = drawnRect();
    if (rect.isEmpty())
        return;
    if (cache_.size() != rect.size())
        cache_ = picture_.render(rect.size());
    QPainter painter(this);
    painter.drawImage(rect.topLeft(), cache_);
}

} // namespace quorvel
