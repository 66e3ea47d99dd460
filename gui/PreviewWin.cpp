#include "gui/PreviewWin.h"

#include "gui/AnchoredPanel.h"
#include "gui/PreviewGeometry.h"

#include <QCloseEvent>
#include <QPainter>

namespace quorvel {

namespace {
constexpr int kPreviewArea = 480;
}

TPreviewPicture::TPreviewPicture(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PreviewPic"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TPreviewPicture::setPicture(const Picture& picture)
{
    picture_ = picture;
    cache_ = QImage();
    update();
}

QRect TPreviewPicture::drawnRect() const
{
    if (picture_.isNull())
        return QRect();
    return QRect(QPoint(0, 0), previewDrawnSize(picture_.size(), size()));
}

void TPreviewPicture::paintEvent(QPaintEvent*)
{
    const QRect rect = drawnRect();
    if (rect.isEmpty())
        return;
    if (cache_.size() != rect.size())
        cache_ = picture_.render(rect.size());
    QPainter painter(this);
    painter.drawImage(rect.topLeft(), cache_);
}

TPreviewFrom::TPreviewFrom(QWidget* parent)
    : QWidget(parent,
        Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , PreviewPic(nullptr)
    , Shape(new QWidget(this))
    , lastPosition_(scaled(662), scaled(154))
{
    setObjectName(QStringLiteral("PreviewFrom"));
    setWindowTitle(QStringLiteral("Preview"));
    setFixedSize(scaled(kPreviewArea), scaled(kPreviewArea));
    Shape->setObjectName(QStringLiteral("Shape"));
    Shape->setAutoFillBackground(true);
    QPalette black = Shape->palette();
    black.setColor(QPalette::Window, Qt::black);
    Shape->setPalette(black);
    PreviewPic = new TPreviewPicture(this);
    Shape->setGeometry(rect());
    PreviewPic->setGeometry(rect());
    move(lastPosition_);
}

void TPreviewFrom::setShown(bool shown)
{
    if (shown == isVisible())
        return;
    if (shown) {
        move(lastPosition_);
        show();
    } else {
        lastPosition_ = pos();
        hide();
    }
}

void TPreviewFrom::closeEvent(QCloseEvent* event)
{
    if (onFormClose)
        onFormClose();
    lastPosition_ = pos();
    event->ignore();
    hide();
}

void TPreviewFrom::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Shape->setGeometry(rect());
    PreviewPic->setGeometry(rect());
}

} // namespace quorvel
