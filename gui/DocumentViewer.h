// The page viewer: a window that shows a DOCUMENT.DAT's pages one under the
// other at their real size, with the page, the page count and the game code
// in its header and title. The document is read and verified by the packer's
// own reader; a damaged one is refused with that reader's message.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>

class QLabel;
class QToolButton;

namespace quorvel {

namespace packer {
class DocumentReader;
}

class DocumentPageView;
class PageColumn;

class DocumentViewer : public QWidget {
    Q_OBJECT
public:
    // Opens and verifies the document and shows it in a new window that
    // deletes itself when closed and is deleted with `owner` (which does
    // not otherwise hold it: the window stays usable while the owner is
    // disabled). A document the reader refuses is shown in the error dialog
    // with the reader's message; then nullptr.
    static DocumentViewer* view(const QString& path, QWidget* owner = nullptr);

    ~DocumentViewer() override;

    DocumentPageView* pages() const { return pages_; }
    // "Page 3 of 120 · Game code SLUS00594".
    QString headerText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Opens centred on the owner's window (or its screen), whole on that screen.
    void centreOn(const QWidget* owner);
    // Follows the zoom: as wide as the pages are drawn, within the screen.
    void fitWidthToPages();
    DocumentViewer(const QString& path, std::unique_ptr<packer::DocumentReader> document, PageColumn column);
    void updateHeader();

    QString fileName_;
    std::unique_ptr<packer::DocumentReader> document_;
    DocumentPageView* pages_;
    QLabel* header_;
    QToolButton* zoom1_;
    QToolButton* zoom2_;
};

} // namespace quorvel
