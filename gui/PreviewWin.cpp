#include "gui/PreviewWin.h"

#include "gui/AnchoredPanel.h"

#include <QCloseEvent>

namespace quorvel {

namespace {
constexpr int kPreviewArea = 480;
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
    PreviewPic = new PreviewPicture(this);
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
