// A panel whose children sit at designed positions (96 dpi, scaled), some
// keeping their distance to the panel's right edge when it is resized. When
// the panel is narrower than its design (a small screen), a left child that a
// right-anchored one would cover is hidden until there is room again: the
// right-anchored children are the controls, the left ones information.
#pragma once

#include <QFrame>
#include <vector>

namespace quorvel {

// The factor from designed pixels (96 dpi) to the screen's text size.
double layoutScale();
int scaled(int designPixels);

class AnchoredPanel : public QFrame {
    Q_OBJECT
public:
    // `designWidth`: the panel's width in the design, from which right
    // distances are measured.
    AnchoredPanel(int designWidth, QWidget* parent = nullptr);
    // Places `child` at the designed rectangle; an empty size keeps the
    // child's own size hint (labels).
    void place(QWidget* child, QRect design, bool rightAnchored = false);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Placement {
        QWidget* child;
        QRect design;
        bool rightAnchored;
        bool gaveWay = false; // hidden by the panel, not by its owner
    };
    void apply(const Placement& placement);
    void giveWay();
    int designWidth_;
    std::vector<Placement> placements_;
};

} // namespace quorvel
