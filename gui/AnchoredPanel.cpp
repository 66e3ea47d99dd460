#include "gui/AnchoredPanel.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace quorvel {

double layoutScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return std::max(1.0, dpi / 96.0);
}

int scaled(int designPixels)
{
    return int(std::lround(designPixels * layoutScale()));
}

AnchoredPanel::AnchoredPanel(int designWidth, QWidget* parent)
    : QFrame(parent)
    , designWidth_(designWidth)
{
}

void AnchoredPanel::place(QWidget* child, QRect design, bool rightAnchored)
{
    placements_.push_back({ child, design, rightAnchored });
    apply(placements_.back());
    giveWay();
}

void AnchoredPanel::apply(const Placement& placement)
{
    const QRect& design = placement.design;
    QSize size = design.size().isEmpty() ? placement.child->sizeHint()
                                         : QSize(scaled(design.width()), scaled(design.height()));
    int left = scaled(design.x());
    if (placement.rightAnchored)
        left = width() - scaled(designWidth_ - design.x());
    placement.child->setGeometry(QRect(QPoint(left, scaled(design.y())), size));
}

void AnchoredPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    for (const Placement& placement : placements_) {
        if (placement.rightAnchored)
            apply(placement);
    }
    giveWay();
}

void AnchoredPanel::giveWay()
{
    for (Placement& placement : placements_) {
        if (placement.rightAnchored)
            continue;
        const QRect area = placement.child->geometry();
        const bool covered = std::any_of(placements_.begin(), placements_.end(), [&](const Placement& other) {
            return other.rightAnchored && !other.child->isHidden() && other.child->geometry().intersects(area);
        });
        if (covered && !placement.child->isHidden()) {
            placement.child->hide();
            placement.gaveWay = true;
        } else if (!covered && placement.gaveWay) {
            placement.child->show();
            placement.gaveWay = false;
        }
    }
}

} // namespace quorvel
