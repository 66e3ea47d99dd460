#include "gui/PreviewWin.h"

#include "gui/AnchoredPanel.h"
#include "gui/WindowPlacement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace quorvel {

namespace {
constexpr int kPreviewArea = 480;

// Window managers such as openbox give every utility window a minimise
// button and ignore the Motif hints that ask for a close button only; a
// toolbar-type window gets none. Qt's X11 backend reads this window property
// whenever it sets the window type, which re-applying the flags makes it do.
void askForCloseButtonOnly(QWidget& window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    window.winId();
    QWindow* handle = window.windowHandle();
    if (!handle)
        return;
    constexpr int kToolbarType = 0x8; // listed before the utility type of Qt::Tool
    handle->setProperty("_q_xcb_wm_window_type", kToolbarType);
    const Qt::WindowFlags flags = handle->flags();
    handle->setFlags(flags | Qt::BypassGraphicsProxyWidget);
    handle->setFlags(flags);
}
} // namespace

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
    askForCloseButtonOnly(*this);
}

void TPreviewFrom::setShown(bool shown)
{
    if (shown == isVisible())
        return;
    if (shown) {
        // On a screen smaller than the designed place, or one that changed
        // since the window was left, it moves back whole onto the screen.
        move(onScreen(lastPosition_));
        show();
        // The first showing learns the frame only now.
        if (const QPoint placed = onScreen(pos()); placed != pos())
            move(placed);
    } else {
        lastPosition_ = pos();
        hide();
    }
}

QPoint TPreviewFrom::onScreen(QPoint wanted) const
{
    const QScreen* screen = this->screen();
    if (!screen)
        return wanted;
    const QRect client = geometry();
    QMargins margins = frameMargins(frameGeometry(), client);
    // Before the window manager has framed the window, another shown
    // window's frame stands in for its own.
    if (margins.isNull()) {
        for (const QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->isVisible() && !window->frameMargins().isNull()) {
                margins = window->frameMargins();
                break;
            }
        }
    }
    // A border thinner than a pixel of a scaled screen reads as none.
    margins = QMargins(std::max(margins.left(), 1), std::max(margins.top(), 1), std::max(margins.right(), 1),
        std::max(margins.bottom(), 1));
    return placeOnScreen(QRect(wanted, client.size().grownBy(margins)), margins, screen->availableGeometry()).framePos;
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
