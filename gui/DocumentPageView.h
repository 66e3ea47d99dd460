// The scrolling column of a document's pages in the viewer. Only the pages in
// view are read and decoded, through the packer's reader, and a few decoded
// pages are kept by size, so a document of any length opens at once and
// keeps its memory small.
#pragma once

#include "gui/PageColumn.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QImage>
#include <cstdint>

class QKeyEvent;

namespace quorvel {

namespace packer {
class DocumentReader;
}

class DocumentPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // `document` must outlive the view.
    DocumentPageView(const packer::DocumentReader& document, PageColumn column, QWidget* parent = nullptr);

    std::uint32_t pageCount() const { return column_.pageCount(); }
    // The page navigated to last, else the one at the top of the view.
    std::uint32_t currentPage() const { return current_; }
    // Scrolls so that the page (with its number above it) starts the view.
    void showPage(std::uint32_t page);

    int zoom() const { return zoom_; }
    void setZoom(int zoom); // 1 or 2; the view keeps its place

    // PageUp/PageDown (page before/after), Home/End (first/last page), 1 and
    // 2 (or - and +) for the zoom. True when the key was one of these.
    bool navigate(const QKeyEvent& event);

    // Where the page is drawn, in the viewport's coordinates.
    QRect pageRect(std::uint32_t page) const;
    // How many times a page was decoded since the view opened.
    int decodedPages() const { return decoded_; }

    // As wide as a column at 1x with its frame and vertical scroll bar.
    QSize sizeHint() const override;

signals:
    void currentPageChanged();
    void zoomChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateScrollBars();
    std::uint64_t maxScrollY() const;
    std::uint64_t scrollY() const;
    void setScrollY(std::uint64_t y);
    int pageLeft() const;
    void followScrolling();
    // The decoded page, or a null image and the reason in `failure`.
    QImage pageImage(std::uint32_t page, QString& failure);

    const packer::DocumentReader& document_;
    PageColumn column_;
    int zoom_ = 1;
    std::uint32_t current_ = 0;
    // A scroll bar holds an int: a very long column scrolls in steps of this many pixels.
    std::uint64_t unit_ = 1;
    bool positioning_ = false; // scrolling by navigation, not by the user
    QCache<std::uint32_t, QImage> cache_;
    int decoded_ = 0;
};

} // namespace quorvel
