// Where a top-level window goes on its screen: whole on the available area,
// its frame included, even when the screen is smaller than the design.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace quorvel {

// The window manager's frame around a window: its frame rectangle less its
// client rectangle, side by side.
QMargins frameMargins(QRect frame, QRect client);

// The smallest client size: the designed one, reduced to what the available
// area holds once the window manager's frame is around it.
QSize minimumClientSize(QSize designed, QMargins frame, QRect available);

struct WindowPlacement {
    QPoint framePos; // the frame's top-left corner
    QSize clientSize;
};

// Keeps a window whose frame covers `frameRect` whole on `available`: the
// client shrinks to what fits and the frame moves back onto the area.
WindowPlacement placeOnScreen(QRect frameRect, QMargins frame, QRect available);

// The frame rectangle of a `client`-sized window centred on `available`.
QRect centredFrame(QSize client, QMargins frame, QRect available);

} // namespace quorvel
