// A PDF through poppler-qt6: every page is a picture, rendered on white at
// the resolution that makes it 480 pixels wide (or at the size it is going
// to be drawn: smaller, or finer for a page that is cropped or trimmed).
// Poppler has no memory limit of its own, so the render size is fixed from
// the page's box before anything is drawn, and a page that renders for too
// long is aborted.
#pragma once

#include "pictures/Decoder.h"

#include <QByteArray>
#include <memory>

namespace Poppler {
class Document;
}

namespace quorvel {

// More pages than this and the whole PDF is refused.
constexpr int kMaxPdfPages = 2000;

class PdfDocument {
public:
    // Opens the PDF held in `bytes` (which must stay unchanged while the
    // document lives). Throws Error with a "PDF: ..." message when it is
    // damaged, needs a password, or has no pages or too many.
    explicit PdfDocument(const QByteArray& bytes);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    int pageCount() const { return pageCount_; }

    // Page `index` (from 0) as a picture 480 wide, rendered at the size
    // `drawSize` gives for it (finer than 480 wide when it asks so: the
    // picture keeps its nominal size and holds more pixels); a failure
    // carries a "PDF: page N ..." message.
    // `reserveMemory` is called once with the render's bytes. Poppler asks
    // `cancelled` while it draws; when it says so the render stops and fails
    // with cancelledMessage().
    DecodeResult renderPage(int index, const DrawSizeFn& drawSize = {}, const ReserveFn& reserveMemory = {},
        const CancelCheck& cancelled = {}) const;

private:
    DecodeResult render(
        int index, const DrawSizeFn& drawSize, const ReserveFn& reserveMemory, const CancelCheck& cancelled) const;

    std::unique_ptr<Poppler::Document> document_;
    int pageCount_ = 0;
};

} // namespace quorvel
