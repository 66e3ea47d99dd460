// Entries with a page preparation through producePages: made by the page rule
// from the prepared picture (never copied), a split or fit-to-width entry
// giving several pages in order, a crop outside the picture skipping only its
// entry, and PDF pages prepared one by one, each rendered as fine as its
// cropped or trimmed page needs.
#include "core/Entry.h"
#include "pages/PageProduction.h"
#include "pictures/PdfDocument.h"
#include "preparation/PagePreparer.h"
#include "tests/preparation/SyntheticScans.h"
#include "tests/support/PageFileCheck.h"
#include "tests/support/PdfFiles.h"
#include "tests/support/TestFiles.h"

#include <QPainter>
#include <cstdio>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

struct Build {
    ProducedPages produced;
    QStringList skips;
    QList<PageFileReading> pages;
};

Build build(const EntryList& entries)
{
    TempDir work;
    Build result;
    PageProgress progress;
    progress.entrySkipped
        = [&](int index, const QString& message) { result.skips << QStringLiteral("%1: %2").arg(index).arg(message); };
    PageOptions options;
    options.threads = 2;
    result.produced = producePages(entries, work.path(), options, progress);
    for (int page = 0; page < result.produced.count; ++page) {
        result.pages << readPageFile(
            readBytes(work.file(QStringLiteral("%1.png").arg(page, 4, 10, QLatin1Char('0')))), 6);
    }
    return result;
}

// Made by the page encoder (not copied), and the colour at (x, y).
QRgb encodedPixel(const PageFileReading& page, int x, int y)
{
    EXPECT_TRUE(page.problem.isEmpty()) << page.problem.toStdString();
    if (!page.problem.isEmpty())
        return 0;
    const auto* rgb = reinterpret_cast<const std::uint8_t*>(page.rgb.constData()) + 3 * (y * page.size.width() + x);
    return qRgb(rgb[0], rgb[1], rgb[2]);
}

TEST(PreparedEntries, PagesInOrderAndSkipsByEntry)
{
    TempDir dir;
    // A page-sized PNG (the copy rule's case), red above, blue below.
    QImage halves(480, 300, QImage::Format_RGB32);
    halves.fill(Qt::red);
    for (int y = 150; y < 300; ++y) {
        for (int x = 0; x < 480; ++x)
            halves.setPixel(x, y, qRgb(0, 0, 255));
    }
    const QString pagePng = dir.file(QStringLiteral("page.png"));
    ASSERT_TRUE(halves.save(pagePng));
    const QString spreadPng = dir.file(QStringLiteral("spread.png"));
    ASSERT_TRUE(spread(QSize(1200, 800), 540, 20, 40).save(spreadPng));
    const QString tallPng = dir.file(QStringLiteral("tall.jpg"));
    ASSERT_TRUE(textPage(QSize(1000, 2500), QRect(60, 60, 880, 2380), 40).save(tallPng, "JPEG", 92));

    Entry upsideDown { pagePng, {}, {} };
    upsideDown.preparation.rotate = 180;
    Entry split { spreadPng, {}, {} };
    split.preparation.split = PagePreparation::Split::RightFirst;
    Entry outside { spreadPng, {}, {} };
    outside.preparation.crop = QRect(1000, 0, 300, 10);
    Entry fitted { tallPng, {}, {} };
    fitted.preparation.fitWidth = true;
    const Build result = build({ upsideDown, split, outside, fitted, Entry { pagePng, {}, {} } });

    EXPECT_EQ(result.skips,
        QStringList({ QStringLiteral("2: The crop 300x10+1000+0 lies outside the picture (1200 x 800).") }));
    // 1 + 2 + 0 + 1200 rows of 480 cut into 3 + 1.
    ASSERT_EQ(result.produced.count, 7);
    EXPECT_EQ(result.produced.entryOfPage, QList<int>({ 0, 1, 1, 3, 3, 3, 4 }));
    // Turned, so made by the page rule: blue on top.
    EXPECT_EQ(result.pages[0].size, QSize(480, 300));
    EXPECT_EQ(encodedPixel(result.pages[0], 10, 10), qRgb(0, 0, 255));
    EXPECT_FALSE(result.pages[6].problem.isEmpty()); // copied as saved, not in the encoder's form
    // The right page first: the spread's halves are 660 and 540 wide, 800
    // high, drawn 396 and 324 wide on their black pages.
    EXPECT_EQ(result.pages[1].size, QSize(480, 480));
    EXPECT_NE(encodedPixel(result.pages[1], 360, 5), qRgb(0, 0, 0));
    EXPECT_EQ(encodedPixel(result.pages[1], 400, 5), qRgb(0, 0, 0));
    EXPECT_EQ(encodedPixel(result.pages[2], 360, 5), qRgb(0, 0, 0));
    int rows = 0;
    for (int page = 3; page < 6; ++page) {
        EXPECT_EQ(result.pages[page].size.width(), 480);
        EXPECT_TRUE(result.pages[page].problem.isEmpty());
        rows += result.pages[page].size.height();
    }
    // 1200 rows, less the paper above the first line and below the last.
    EXPECT_GT(rows, 1100);
    EXPECT_LT(rows, 1200);
}

TEST(PreparedEntries, PdfPagesArePreparedOneByOne)
{
    TempDir dir;
    const QString pdf = dir.file(QStringLiteral("two.pdf"));
    // Pages are 480 wide as pictures: 480 x 320 and 480 x 720.
    writeBytes(pdf, pdfOf({ { QSizeF(600, 400), Qt::green }, { QSizeF(200, 300), Qt::blue } }));
    Entry entry { pdf, {}, {} };
    entry.preparation.rotate = 90;
    const Build turned = build({ entry });
    ASSERT_EQ(turned.produced.count, 2);
    EXPECT_EQ(turned.pages[0].size, QSize(480, 480)); // 320 x 480 once turned
    EXPECT_EQ(encodedPixel(turned.pages[0], 300, 240), qRgb(0, 255, 0));
    EXPECT_EQ(encodedPixel(turned.pages[0], 340, 240), qRgb(0, 0, 0));
    EXPECT_EQ(turned.pages[1].size, QSize(480, 320)); // 720 x 480
    entry.preparation.crop = QRect(400, 0, 100, 100);
    const Build cropped = build({ entry });
    EXPECT_EQ(cropped.produced.count, 1);
    EXPECT_EQ(cropped.skips,
        QStringList({ QStringLiteral("0: The crop 100x100+400+0 lies outside the picture (320 x 480).") }));
}

// Two blocks of ink with a line 0.5 points thin between them, in the middle
// of a 400-point page (480 pixels wide, 1.2 a point).
QByteArray pdfWithThinLine()
{
    return pdfOfDrawing(QSizeF(400, 400), [](QPainter& painter) {
        painter.fillRect(QRectF(150, 150, 30, 100), Qt::black);
        painter.fillRect(QRectF(220, 150, 30, 100), Qt::black);
        painter.setPen(QPen(Qt::black, 0.5));
        painter.drawLine(QPointF(150, 200), QPointF(250, 200));
    });
}

TEST(PreparedEntries, PdfPagesAreRenderedAsFineAsTheirPagesNeed)
{
    TempDir dir;
    const QString pdf = dir.file(QStringLiteral("line.pdf"));
    const QByteArray bytes = pdfWithThinLine();
    writeBytes(pdf, bytes);
    PagePreparation crop;
    crop.crop = QRect(180, 180, 120, 120); // the blocks and the line, enlarged 4 times on the page
    PagePreparation trim;
    trim.trim = true;
    PagePreparation fitted = crop;
    fitted.fitWidth = true;

    // The draw size asked of the PDF: 4 times finer for the crop.
    const PdfDocument document(bytes);
    const DecodeResult rendered = document.renderPage(0, preparedRendering(crop, {}).drawSize);
    ASSERT_TRUE(rendered.ok());
    EXPECT_EQ(Picture(rendered.picture).size(), QSize(480, 480));
    EXPECT_EQ(Picture(rendered.picture).pixelSize(), QSize(1920, 1920));

    for (const PagePreparation& preparation : { crop, trim, fitted }) {
        const Build result = build({ Entry { pdf, preparation, {} } });
        ASSERT_EQ(result.produced.count, 1);
        const PageFileReading& page = result.pages[0];
        ASSERT_EQ(page.size.width(), 480);
        // Down the middle column the line crosses: thin and dark, as drawn at
        // the page's scale (rendered 480 wide and enlarged, it was a band of 6
        // grey rows).
        int darkest = 255, darkRows = 0;
        for (int y = 0; y < page.size.height(); ++y) {
            const int grey = qGray(encodedPixel(page, 240, y));
            darkest = std::min(darkest, grey);
            darkRows += grey < 224;
        }
        std::printf("thin line: %d rows, darkest %d\n", darkRows, darkest);
        EXPECT_LT(darkest, 64) << cropText(preparation.crop.value_or(QRect())).toStdString();
        EXPECT_LE(darkRows, 3) << cropText(preparation.crop.value_or(QRect())).toStdString();
        EXPECT_GE(darkRows, 1);
    }
}

} // namespace
