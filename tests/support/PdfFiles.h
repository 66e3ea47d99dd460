// PDF files made at test time: through QPdfWriter, or written by hand where
// QPdfWriter cannot make them (encryption, absurd page boxes).
#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSizeF>
#include <functional>

class QPainter;

namespace quorvel::test {

struct PdfPage {
    QSizeF points; // the page's size, 1/72 inch
    QColor colour; // fills the whole page
};

QByteArray pdfOf(const QList<PdfPage>& pages);

// One white page of `points` size on which `draw` paints in points, as
// vectors.
QByteArray pdfOfDrawing(QSizeF points, const std::function<void(QPainter&)>& draw);

// A PDF of `objects` (numbered from 1; object 1 must be the catalog) with a
// correct cross-reference table; `trailer` goes into the trailer dictionary.
QByteArray handMadePdf(const QList<QByteArray>& objects, const QByteArray& trailer = {});

// `count` empty pages, written by hand: QPdfWriter takes minutes for
// thousands of pages under the sanitizers.
QByteArray pdfWithEmptyPages(int count);

// One empty page with the given MediaBox width and height.
QByteArray pdfWithMediaBox(double width, double height);

// Three pages, of which the third cannot be read (its page object is a
// number).
QByteArray pdfWithBadThirdPage();

// `pages` pages that all draw one grey `side` x `side` image, stored once
// (flate-compressed, so the file stays small whatever the side).
QByteArray pdfSharingOneImage(int pages, int side);

// Encrypted with the standard handler, and no password opens it.
QByteArray encryptedPdf();

} // namespace quorvel::test
