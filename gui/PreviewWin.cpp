#include "gui/PreviewWin.h"

#include "core/Error.h"
#include "gui/AnchoredPanel.h"
#include "gui/WindowPlacement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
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

void TPreviewFrom::showPicture(const Picture& picture)
{
    pages_ = {};
    page_ = 0;
    setWindowTitle(QStringLiteral("Preview"));
    PreviewPic->setToolTip({});
    PreviewPic->setPicture(picture);
}

void TPreviewFrom::showPages(const EntryPreview& pages)
{
    pages_ = pages;
    PreviewPic->setToolTip(pages.note);
    showPage(0);
}

void TPreviewFrom::showPage(int page)
{
    page_ = std::clamp(page, 0, std::max(0, pages_.count - 1));
    setWindowTitle(pages_.count > 1 ? QStringLiteral("Preview - page %1 of %2").arg(page_ + 1).arg(pages_.count)
                                    : QStringLiteral("Preview"));
    Picture picture;
    if (pages_.count > 0 && pages_.page) {
        try {
            picture = pages_.page(page_);
        } catch (const Error&) {
            // Nothing is shown rather than a stale page.
        }
    }
    PreviewPic->setPicture(picture);
}

void TPreviewFrom::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_PageDown && page_ + 1 < pages_.count)
        showPage(page_ + 1);
    else if (event->key() == Qt::Key_PageUp && page_ > 0)
        showPage(page_ - 1);
    else
        QWidget::keyPressEvent(event);
}

void TPreviewFrom::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Shape->setGeometry(rect());
    PreviewPic->setGeometry(rect());
}

} // namespace quorvel
