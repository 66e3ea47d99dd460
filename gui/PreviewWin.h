// The preview window: an always-on-top tool window, 480 x 480, that shows the
// picture last loaded from the list, stretched proportionally from its
// top-left corner on black; for an entry of several pages, one at a time
// (Page Up and Page Down), with "Preview - page N of M" as its title.
#pragma once

#include "gui/PreviewPicture.h"
#include "pages/EntryPreview.h"

#include <QWidget>
#include <functional>

namespace quorvel {

class TPreviewFrom : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewFrom(QWidget* parent = nullptr);

    // The area a picture is drawn into, and the picture shown there.
    QSize pictureArea() const { return PreviewPic->size(); }
    void showPicture(const Picture& picture);
    const PreviewPicture& shownPicture() const { return *PreviewPic; }

    // Shows the first of an entry's pages; Page Up and Page Down show the
    // others. A page that cannot be made shows nothing, never an older one.
    void showPages(const EntryPreview& pages);
    int shownPage() const { return page_; }

    // Called when the user closes the window (FormClose); the window is then
    // hidden and kept.
    std::function<void()> onFormClose;

    // Shows the window where it was last (first at 662, 154) or hides it.
    void setShown(bool shown);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The frame's top-left corner for showing the window at `wanted`: there,
    // or moved back whole onto its screen's available area.
    QPoint onScreen(QPoint wanted) const;

    PreviewPicture* PreviewPic;
    QWidget* Shape;
    QPoint lastPosition_;
    EntryPreview pages_;
    int page_ = 0;
    void showPage(int page);
};

} // namespace quorvel
