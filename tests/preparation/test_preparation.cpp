// Page preparation on scans of known geometry: the gutter of spreads, the
// skew of turned pages, the content of bordered and dusty pages, fit to
// width's cuts, and the whole chain with its rotation and crop. The measured
// accuracy is printed for the record.
#include "core/Error.h"
#include "pictures/Picture.h"
#include "pictures/SharpResample.h"
#include "preparation/Deskew.h"
#include "preparation/FitWidth.h"
#include "preparation/Gutter.h"
#include "preparation/PagePreparer.h"
#include "preparation/PreparationGeometry.h"
#include "preparation/ScanGray.h"
#include "preparation/Trim.h"
#include "tests/preparation/SyntheticScans.h"
#include "tests/support/TestFiles.h"

#include <QTransform>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

using namespace quorvel;
using namespace quorvel::test;

namespace {

Picture pictureOf(const QImage& image)
{
    return Picture(std::make_shared<RasterPicture>(image));
}

// The bounding box of everything not paper.
QRect inkBox(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != kPaper.rgb())
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

TEST(Gutter, FoundInTheBandWithLeastInk)
{
    const struct {
        QSize size;
        int gutter;
        int shadow;
        int inner;
        int tolerance;
    } cases[] = {
        { QSize(1600, 1000), 720, 40, 60, 6 }, // a shadow off the middle, at 45 %
        { QSize(1600, 1000), 880, 0, 50, 8 }, // a plain gap at 55 %
        { QSize(3000, 2000), 1400, 24, 80, 8 }, // reduced for detection
        { QSize(1601, 999), 800, 10, 30, 6 },
    };
    int worst = 0;
    for (const auto& c : cases) {
        const int found = findGutter(spread(c.size, c.gutter, c.shadow, c.inner));
        EXPECT_NEAR(found, c.gutter, c.tolerance) << c.size.width() << " " << c.gutter;
        worst = std::max(worst, std::abs(found - c.gutter));
    }
    std::printf("gutter: worst error %d px\n", worst);
}

TEST(Gutter, SplitGivesBothPagesInReadingOrder)
{
    const QImage image = spread(QSize(1200, 800), 540, 30, 40);
    PagePreparation preparation;
    preparation.split = PagePreparation::Split::LeftFirst;
    const QList<QImage> ltr = preparePictures(pictureOf(image), preparation);
    preparation.split = PagePreparation::Split::RightFirst;
    const QList<QImage> rtl = preparePictures(pictureOf(image), preparation);
    ASSERT_EQ(ltr.size(), 2);
    ASSERT_EQ(rtl.size(), 2);
    EXPECT_EQ(ltr[0].width() + ltr[1].width(), 1200); // nothing lost or doubled
    EXPECT_NEAR(ltr[0].width(), 540, 6);
    EXPECT_EQ(rtl[0], ltr[1]);
    EXPECT_EQ(rtl[1], ltr[0]);

    // A picture not wider than high stays whole.
    const QList<QImage> whole = preparePictures(pictureOf(image.copy(0, 0, 800, 800)), preparation);
    ASSERT_EQ(whole.size(), 1);
    EXPECT_EQ(whole[0].size(), QSize(800, 800));
}

TEST(Deskew, FindsTheAngleOfTurnedPages)
{
    const QImage page = textPage(QSize(1000, 1400), QRect(120, 150, 760, 1100), 36);
    double worst = 0;
    for (const double angle : { -9.5, -6.3, -2.0, -0.5, 0.3, 1.7, 4.45, 8.0 }) {
        const double found = detectSkew(turned(page, angle));
        EXPECT_NEAR(found, angle, 0.2) << angle << " found as " << found;
        worst = std::max(worst, std::abs(found - angle));
    }
    std::printf("skew: worst error %.3f degrees\n", worst);

    // Straightened, the lines are level again.
    const QImage tilted = turned(page, 3.0);
    const QImage straight = straighten(tilted, detectSkew(tilted), kPaper.rgb());
    EXPECT_GT(straight.width(), tilted.width());
    EXPECT_NEAR(detectSkew(straight), 0.0, 0.15);
}

TEST(Deskew, StraightOrTextlessPagesStayAsTheyAre)
{
    const QImage page = textPage(QSize(800, 1100), QRect(100, 100, 600, 900), 30);
    EXPECT_EQ(detectSkew(page), 0.0);
    EXPECT_EQ(straighten(page, 0.0, kPaper.rgb()), page);
    PagePreparation preparation;
    preparation.deskew = true;
    const QList<QImage> prepared = preparePictures(pictureOf(page), preparation);
    ASSERT_EQ(prepared.size(), 1);
    EXPECT_EQ(prepared[0], pictureOf(page).render(preparedDrawSize(page.size(), preparation)));

    QImage blank(600, 800, QImage::Format_RGB32);
    blank.fill(kPaper);
    EXPECT_EQ(detectSkew(blank), 0.0);
    QImage gradient(600, 800, QImage::Format_RGB32);
    for (int y = 0; y < 800; ++y) {
        for (int x = 0; x < 600; ++x)
            gradient.setPixel(x, y, qRgb(x * 255 / 600, y * 255 / 800, 128));
    }
    EXPECT_EQ(detectSkew(gradient), 0.0);
}

TEST(Trim, CutsBorderAndPaperButNotContentIgnoringDust)
{
    QImage page = textPage(QSize(1240, 1754), QRect(260, 330, 700, 1000), 34);
    const QRect text = inkBox(page);
    {
        QPainter painter(&page);
        // A scanner lid's border: black along the left and top, ragged.
        painter.fillRect(QRect(0, 0, 48, page.height()), Qt::black);
        painter.fillRect(QRect(0, 0, page.width(), 30), Qt::black);
        painter.fillRect(QRect(48, 400, 9, 300), Qt::black);
        // Dust in the margins.
        for (const QPoint at : { QPoint(150, 200), QPoint(1100, 1600), QPoint(600, 1500), QPoint(1180, 90) })
            painter.fillRect(QRect(at, QSize(4, 4)), kInk);
    }
    const QRect box = contentBox(page);
    const int error = std::max({ std::abs(box.left() - text.left()), std::abs(box.top() - text.top()),
        std::abs(box.right() - text.right()), std::abs(box.bottom() - text.bottom()) });
    std::printf("trim: content box %d,%d %dx%d against %d,%d %dx%d (worst side off by %d px)\n", box.x(), box.y(),
        box.width(), box.height(), text.x(), text.y(), text.width(), text.height(), error);
    EXPECT_LE(error, 4); // within the reduced copy's pixel (2 x 2 here)

    const QImage result = trimmed(page, kPaper.rgb());
    const int margin = int(std::lround(box.width() * 0.02));
    EXPECT_EQ(result.size(), box.size() + QSize(2 * margin, 2 * margin));
    EXPECT_EQ(result.pixel(0, 0), kPaper.rgb());
    EXPECT_EQ(result.pixel(result.width() - 1, result.height() - 1), kPaper.rgb());

    // A page with nothing on it keeps its size.
    QImage blank(300, 400, QImage::Format_RGB32);
    blank.fill(kPaper);
    EXPECT_EQ(trimmed(blank, kPaper.rgb()).size(), blank.size());
}

// The content box of a skewed page is found on its reduced copy before it is
// turned: it must be where the box of the page turned straight lies, and
// straightening then keeps exactly that box.
TEST(Trim, BoxOfATurnedPageFoundBeforeTurning)
{
    const QImage page = turned(textPage(QSize(1000, 1400), QRect(150, 180, 700, 1000), 34), 3.0);
    const double degrees = detectSkew(page);
    const QImage straight = straighten(page, degrees, kPaper.rgb());
    const QRect expected = inkBox(straight);
    const ScanGray gray = scanGray(page, kPageScanSide);
    const QRect box = contentBox(gray, pageInk(gray), page.size(), degrees);
    const int error = std::max({ std::abs(box.left() - expected.left()), std::abs(box.top() - expected.top()),
        std::abs(box.right() - expected.right()), std::abs(box.bottom() - expected.bottom()) });
    EXPECT_LE(error, 4) << box.x() << "," << box.y() << " " << box.width() << "x" << box.height() << " against "
                        << expected.x() << "," << expected.y() << " " << expected.width() << "x" << expected.height();

    const QImage kept = straightenedContent(page, degrees, box, kPaper.rgb());
    const int margin = int(std::lround(box.width() * 0.02));
    ASSERT_EQ(kept.size(), box.size() + QSize(2 * margin, 2 * margin));
    for (const QPoint at : { QPoint(box.width() / 3, box.height() / 2), QPoint(box.width() / 2, box.height() / 3) })
        EXPECT_EQ(kept.pixel(at + QPoint(margin, margin)), straight.pixel(at + box.topLeft()));
}

// True for the rows of `image` without ink, as fit to width tells them.
std::vector<char> blankRowsOf(const QImage& image)
{
    std::vector<char> blank(std::size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        blank[std::size_t(y)] = std::none_of(
            line, line + image.width(), [](QRgb p) { return std::abs(qGray(p) - qGray(kPaper.rgb())) > 40; });
    }
    return blank;
}

// Where each piece lies in `whole`: the pieces must be runs of its rows, in
// order, holding every row of ink once.
QList<RowSpan> placeOf(const QList<QImage>& pieces, const QImage& whole)
{
    QList<RowSpan> spans;
    const std::vector<char> blank = blankRowsOf(whole);
    int from = 0;
    for (const QImage& piece : pieces) {
        int top = from;
        while (top + piece.height() <= whole.height() && whole.copy(0, top, whole.width(), piece.height()) != piece)
            ++top;
        EXPECT_LE(top + piece.height(), whole.height()) << "piece " << spans.size() << " is not a run of rows";
        for (int y = from; y < top; ++y)
            EXPECT_TRUE(blank[std::size_t(y)]) << "ink row " << y << " left out";
        spans << RowSpan { top, piece.height() };
        from = top + piece.height();
    }
    for (int y = from; y < whole.height(); ++y)
        EXPECT_TRUE(blank[std::size_t(y)]) << "ink row " << y << " left out";
    return spans;
}

TEST(FitWidth, BalancedPagesCutBetweenLinesWithEveryLineOnce)
{
    // 1000 wide: 0.48 of it on the page, 1488 rows; lines 40 (19.2) rows
    // apart, ink from about row 54 (26) to 2658 (1276): 3 pages, not 4.
    const QImage tall = textPage(QSize(1000, 3100), QRect(80, 60, 840, 2600), 40);
    const QList<QImage> pieces = fitToWidth(tall, kPaper.rgb());
    ASSERT_EQ(pieces.size(), 3);
    const QImage whole = resampleSharp(tall, QSize(480, 1488));
    const QList<RowSpan> spans = placeOf(pieces, whole);
    const std::vector<char> blank = blankRowsOf(whole);
    const int rows = spans.back().top + spans.back().rows - spans.front().top;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].width(), kPreparedPageSide);
        EXPECT_NEAR(pieces[i].height(), rows / 3, 20) << "page " << i << " not balanced";
        if (i + 1 < pieces.size()) {
            EXPECT_TRUE(blank[std::size_t(spans[i].top + spans[i].rows - 1)]) << "cut through ink on page " << i;
        }
    }
    // The margins kept round the ink.
    EXPECT_FALSE(blank[std::size_t(spans.front().top + kCutMargin)]);
    EXPECT_TRUE(blank[std::size_t(spans.front().top + kCutMargin - 1)]);

    // Without blank rows: cut at the balanced rows, the whole kept.
    QImage noise(480, 1000, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, (x + y) % 7 == 0 ? kInk.rgb() : kPaper.rgb());
    }
    const QList<QImage> cut = fitToWidth(noise, kPaper.rgb());
    ASSERT_EQ(cut.size(), 3);
    EXPECT_EQ(cut[0], noise.copy(0, 0, 480, 333));
    EXPECT_EQ(cut[1], noise.copy(0, 333, 480, 334));
    EXPECT_EQ(cut[2], noise.copy(0, 667, 480, 333));

    // Paper alone is still one page.
    QImage paper(960, 2000, QImage::Format_RGB32);
    paper.fill(kPaper);
    const QList<QImage> blankPage = fitToWidth(paper, kPaper.rgb());
    ASSERT_EQ(blankPage.size(), 1);
    EXPECT_EQ(blankPage[0].size(), QSize(480, 480));
}

TEST(FitWidth, CutRowsTable)
{
    // Rows of ink in [first, end) ranges, paper elsewhere; `lines` turns a
    // range into lines of 12 rows of ink and 8 of paper.
    struct Ink {
        int first;
        int end;
        bool lines = false;
    };
    const auto cut = [](int rows, std::initializer_list<Ink> ink) {
        std::unique_ptr<bool[]> blank(new bool[std::size_t(std::max(rows, 1))]);
        for (int y = 0; y < rows; ++y) {
            blank[std::size_t(y)] = true;
            for (const Ink& range : ink) {
                if (y >= range.first && y < range.end && (!range.lines || (y - range.first) % 20 < 12))
                    blank[std::size_t(y)] = false;
            }
        }
        return cutRows(std::span<const bool>(blank.get(), std::size_t(rows)));
    };
    using Spans = QList<RowSpan>;
    const struct {
        const char* what;
        Spans got;
        Spans expected;
    } cases[] = {
        { "no rows", cut(0, {}), {} },
        { "one blank row", cut(1, {}), { { 0, 1 } } },
        { "all blank: its top page", cut(1000, {}), { { 0, 480 } } },
        { "one ink row", cut(1, { { 0, 1 } }), { { 0, 1 } } },
        { "a page of ink", cut(480, { { 0, 480 } }), { { 0, 480 } } },
        { "no blank rows: balanced cut", cut(481, { { 0, 481 } }), { { 0, 241 }, { 241, 240 } } },
        { "exact multiple", cut(960, { { 0, 960 } }), { { 0, 480 }, { 480, 480 } } },
        { "exact multiple of lines: no page over 480", cut(960, { { 0, 960, true } }), { { 0, 480 }, { 480, 480 } } },
        // 494 rows of lines and a blank tail: two pages, not a page and a
        // sliver; the cut in the gap nearest row 251, the tail dropped but
        // for the margin.
        { "dropped blank tail", cut(700, { { 0, 494, true } }), { { 0, 253 }, { 253, 247 } } },
        { "margins where they fit", cut(600, { { 100, 300, true } }), { { 92, 208 } } },
        { "no margin that adds a page", cut(600, { { 50, 530 } }), { { 50, 480 } } },
        { "nearest blank row within reach", cut(1000, { { 0, 300 }, { 301, 1000 } }),
            { { 0, 301 }, { 301, 350 }, { 651, 349 } } },
        { "blank row out of reach", cut(1000, { { 0, 100 }, { 101, 1000 } }),
            { { 0, 333 }, { 333, 334 }, { 667, 333 } } },
        { "no page without ink", cut(1410, { { 0, 10 }, { 1400, 1410 } }), { { 0, 470 }, { 940, 470 } } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.what;
        for (const RowSpan& span : c.got)
            EXPECT_LE(span.rows, kPreparedPageSide) << c.what;
    }
}

// Odd sizes, every pixel its own colour; small enough to be taken whole.
QImage everyPixelItsOwn()
{
    QImage image(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 30, y * 40, 7));
    }
    return image;
}

TEST(Geometry, RotateAndCropTakeTheSamePixelsAsTurningTheWhole)
{
    const QImage image = everyPixelItsOwn();
    for (const int rotate : { 0, 90, 180, 270 }) {
        const QImage whole = image.transformed(QTransform().rotate(rotate));
        ASSERT_EQ(whole.size(), rotatedSize(image.size(), rotate));
        for (const QRect crop : { QRect(QPoint(0, 0), whole.size()), QRect(1, 2, 2, 3), QRect(0, 0, 1, 1),
                 QRect(whole.width() - 1, 0, 1, whole.height()) }) {
            PagePreparation preparation;
            preparation.rotate = rotate;
            preparation.crop = crop;
            const QList<QImage> prepared = preparePictures(pictureOf(image), preparation);
            ASSERT_EQ(prepared.size(), 1);
            EXPECT_EQ(prepared[0].convertToFormat(QImage::Format_RGB32), whole.copy(crop))
                << rotate << " " << cropText(crop).toStdString();
        }
    }
}

TEST(Geometry, ACropTurnedWithItsPictureKeepsItsContent)
{
    const QImage image = everyPixelItsOwn();
    for (const int rotate : { 0, 90, 180, 270 }) {
        const QSize rotated = rotatedSize(image.size(), rotate);
        for (const QRect crop : { QRect(1, 2, 2, 3), QRect(0, 0, 1, 1), QRect(QPoint(0, 0), rotated) }) {
            PagePreparation before;
            before.rotate = rotate;
            before.crop = crop;
            const QImage content = preparePictures(pictureOf(image), before).at(0);
            for (const int turn : { 90, 180, 270 }) {
                PagePreparation after = before;
                after.rotate = (rotate + turn) % 360;
                after.crop = turnedRect(crop, rotated, turn);
                const QList<QImage> prepared = preparePictures(pictureOf(image), after);
                ASSERT_EQ(prepared.size(), 1);
                EXPECT_EQ(prepared[0].convertToFormat(QImage::Format_RGB32),
                    content.transformed(QTransform().rotate(turn)).convertToFormat(QImage::Format_RGB32))
                    << rotate << " + " << turn << " " << cropText(crop).toStdString();
            }
        }
    }
}

TEST(Geometry, CropOutsideThePictureIsRefusedByName)
{
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(kPaper);
    PagePreparation preparation;
    preparation.rotate = 90; // 200 x 300 once turned
    preparation.crop = QRect(0, 0, 250, 100);
    try {
        preparePictures(pictureOf(image), preparation);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), QStringLiteral("The crop 250x100+0+0 lies outside the picture (200 x 300)."));
    }
    EXPECT_EQ(preparedDrawSize(QSize(300, 200), preparation), QSize(1, 1)); // nothing decoded for it
    preparation.crop = QRect(0, 0, 200, 300);
    EXPECT_EQ(preparePictures(pictureOf(image), preparation).size(), 1);
}

TEST(Geometry, DrawSizeCoversThePagesOfEachStep)
{
    const auto prepared = [](int rotate, std::optional<QRect> crop, bool split, bool trim, bool fit) {
        PagePreparation preparation;
        preparation.rotate = rotate;
        preparation.crop = crop;
        preparation.split = split ? PagePreparation::Split::LeftFirst : PagePreparation::Split::None;
        preparation.trim = trim;
        preparation.fitWidth = fit;
        return preparation;
    };
    const struct {
        QSize nominal;
        PagePreparation preparation;
        QSize drawn;
    } cases[] = {
        // In eighths of the nominal size (JPEG's DCT scales), covering the pages.
        { QSize(4000, 3000), prepared(0, {}, false, false, false), QSize(500, 375) },
        { QSize(4000, 3000), prepared(90, {}, false, false, false), QSize(500, 375) },
        { QSize(4000, 3000), prepared(0, {}, false, true, false), QSize(1000, 750) }, // 0.12 x 1.25 for trimming
        { QSize(4000, 3000), prepared(0, {}, true, false, false), QSize(1000, 750) }, // halves of 2000 x 3000: 0.16
        { QSize(3000, 4000), prepared(0, {}, false, false, true), QSize(750, 1000) }, // 480 wide, however tall
        { QSize(4000, 3000), prepared(0, QRect(0, 0, 1000, 1000), false, false, false), QSize(2000, 1500) },
        { QSize(4001, 3001), prepared(0, {}, false, false, false), QSize(501, 376) }, // rounded up
        { QSize(4000, 3000), prepared(0, QRect(0, 0, 800, 800), false, false, false), QSize(4000, 3000) },
        { QSize(1, 60000), prepared(0, {}, true, true, true), QSize(1, 60000) },
        { QSize(60000, 1), prepared(270, {}, true, true, true), QSize(60000, 1) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(preparedDrawSize(c.nominal, c.preparation), c.drawn)
            << c.nominal.width() << "x" << c.nominal.height();

    // A page drawn from vectors is rendered finer where its pages need it.
    const struct {
        QSize nominal;
        PagePreparation preparation;
        double finer;
        QSize rendered;
    } renders[] = {
        { QSize(480, 480), prepared(0, QRect(180, 180, 120, 120), false, false, false), 1.0, QSize(1920, 1920) },
        { QSize(480, 340), prepared(0, {}, true, false, true), 1.0, QSize(960, 680) }, // halves 240 wide
        { QSize(480, 680), prepared(0, {}, false, true, true), 1.0, QSize(600, 850) },
        { QSize(480, 680), prepared(0, {}, false, true, true), 2.0, QSize(1200, 1700) }, // trimmed to half
        { QSize(480, 680), prepared(0, {}, false, false, false), 1.0, QSize(480, 680) }, // nothing to gain
        { QSize(480, 680), prepared(0, {}, false, false, true), 3.0, QSize(1440, 2040) },
        { QSize(480, 2000), prepared(0, {}, false, false, false), 1.0, QSize(120, 500) }, // as preparedDrawSize
        { QSize(480, 480), prepared(0, QRect(0, 0, 4, 4), false, false, false), 1.0, QSize(2896, 2896) }, // capped
        { QSize(480, 60000), prepared(0, {}, false, true, true), 1.0, QSize(480, 60000) }, // no side over 65535
        { QSize(480, 480), prepared(0, QRect(400, 400, 100, 100), false, false, false), 1.0, QSize(1, 1) },
    };
    for (const auto& c : renders)
        EXPECT_EQ(preparedRenderSize(c.nominal, c.preparation, c.finer), c.rendered)
            << c.nominal.width() << "x" << c.nominal.height() << " finer " << c.finer;
}

TEST(Preparation, EveryStepOnADustyTurnedSpread)
{
    // A spread scanned upside down, both pages turned by 2 degrees, with a border.
    QImage left = turned(textPage(QSize(900, 1200), QRect(120, 140, 660, 900), 30, 3), 2.0);
    QImage right = turned(textPage(QSize(900, 1200), QRect(120, 140, 660, 900), 30, 4), 2.0);
    QImage scan(1900, 1300, QImage::Format_RGB32);
    scan.fill(Qt::black);
    {
        QPainter painter(&scan);
        painter.drawImage(40, 50, left);
        painter.drawImage(940, 50, right);
        painter.fillRect(QRect(935, 50, 10, 1200), QColor(120, 120, 120)); // the fold
        painter.fillRect(QRect(300, 1220, 3, 3), kInk); // dust
    }
    scan = scan.transformed(QTransform().rotate(180));
    PagePreparation preparation;
    preparation.rotate = 180;
    preparation.crop = QRect(20, 20, 1860, 1260);
    preparation.split = PagePreparation::Split::LeftFirst;
    preparation.deskew = true;
    preparation.trim = true;
    const QList<QImage> pages = preparePictures(pictureOf(scan), preparation);
    ASSERT_EQ(pages.size(), 2);
    // Decoded at half size (the pages' scale with room for trimming).
    const double scale = preparedDrawSize(scan.size(), preparation).width() / double(scan.width());
    EXPECT_EQ(scale, 0.5);
    for (const QImage& page : pages) {
        // The text block (660 x 900 turned by 2 degrees, straightened), a 2 % margin round it.
        EXPECT_NEAR(page.width(), 660 * 1.04 * scale, 15) << page.width() << " x " << page.height();
        EXPECT_NEAR(page.height(), (900 + 660 * 0.04) * scale, 20);
        EXPECT_NEAR(detectSkew(page), 0.0, 0.15);
        EXPECT_LE(std::abs(qGray(page.pixel(1, 1)) - qGray(paperColour(page))), 3);
    }

    preparation.fitWidth = true;
    const QList<QImage> fitted = preparePictures(pictureOf(scan), preparation);
    EXPECT_EQ(fitted.size(), 4); // each page ~ 480 x 650
    for (const QImage& piece : fitted)
        EXPECT_EQ(piece.width(), kPreparedPageSide);
}

TEST(Preparation, PreviewGetsThePreparedPagesOfAFile)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("spread.png"));
    ASSERT_TRUE(spread(QSize(1200, 800), 600, 20, 40).save(path));
    PagePreparation preparation;
    preparation.split = PagePreparation::Split::RightFirst;
    EXPECT_EQ(preparedPagePictures(path, preparation).size(), 2);
    preparation.crop = QRect(0, 0, 5000, 10);
    EXPECT_THROW(preparedPagePictures(path, preparation), Error);
    EXPECT_THROW(preparedPagePictures(dir.file(QStringLiteral("absent.png")), {}), Error);
}

} // namespace
