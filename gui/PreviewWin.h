// The preview window: an always-on-top tool window, 480 x 480, that shows the
// picture last loaded from the list, stretched proportionally from its
// top-left corner on black.
#pragma once

#include "gui/PreviewPicture.h"

#include <QWidget>
#include <functional>

namespace quorvel {

class TPreviewFrom : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewFrom(QWidget* parent = nullptr);

    // The area a picture is drawn into, and the picture shown there.
    QSize pictureArea() const { return PreviewPic->size(); }
    void showPicture(const Picture& picture) { PreviewPic->setPicture(picture); }
    const PreviewPicture& shownPicture() const { return *PreviewPic; }

    // Called when the user closes the window (FormClose); the window is then
    // hidden and kept.
    std::function<void()> onFormClose;

    // Shows the window where it was last (first at 662, 154) or hides it.
    void setShown(bool shown);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The frame's top-left corner for showing the window at `wanted`: there,
    // or moved back whole onto its screen's available area.
    QPoint onScreen(QPoint wanted) const;

    PreviewPicture* PreviewPic;
    QWidget* Shape;
    QPoint lastPosition_;
};

} // namespace quorvel
