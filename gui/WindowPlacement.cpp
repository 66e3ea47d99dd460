#include "gui/WindowPlacement.h"

#include <algorithm>

namespace quorvel {

namespace {

QSize roomFor(QMargins frame, QRect available)
{
    return QSize(std::max(1, available.width() - frame.left() - frame.right()),
        std::max(1, available.height() - frame.top() - frame.bottom()));
}

QSize withFrame(QSize client, QMargins frame)
{
    return client.grownBy(frame);
}

} // namespace

QSize minimumClientSize(QSize designed, QMargins frame, QRect available)
{
    return designed.boundedTo(roomFor(frame, available));
}

QMargins frameMargins(QRect frame, QRect client)
{
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
        frame.bottom() - client.bottom());
}

WindowPlacement placeOnScreen(QRect frameRect, QMargins frame, QRect available)
{
    const QSize client = frameRect.size().shrunkBy(frame).boundedTo(roomFor(frame, available));
    const QSize outer = withFrame(client, frame);
    // A frame wider than the whole area keeps its top-left corner on it.
    const int x
        = std::max(available.left(), std::min(frameRect.x(), available.left() + available.width() - outer.width()));
    const int y
        = std::max(available.top(), std::min(frameRect.y(), available.top() + available.height() - outer.height()));
    return { QPoint(x, y), client };
}

QRect centredFrame(QSize client, QMargins frame, QRect available)
{
    QRect outer(QPoint(), withFrame(client, frame));
    outer.moveCenter(available.center());
    return outer;
}

} // namespace quorvel
