// Page preparation on scans of known geometry: the gutter of spreads, the
// skew of turned pages, the content of bordered and dusty pages, fit to
// width's cuts, and the whole chain with its rotation and crop. The measured
// accuracy is printed for the record.
#include "core/Error.h"
#include "pictures/Picture.h"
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

TEST(FitWidth, CutsBetweenLinesAndLosesNothing)
{
    // 1000 wide: 0.48 of it on the page; lines 40 rows apart, 16 of ink.
    const QImage tall = textPage(QSize(1000, 3100), QRect(80, 60, 840, 2980), 40);
    const QList<QImage> pieces = fitToWidth(tall, kPaper.rgb());
    int rows = 0;
    for (const QImage& piece : pieces) {
        EXPECT_EQ(piece.width(), kPreparedPageSide);
        EXPECT_LE(piece.height(), kPreparedPageSide);
        rows += piece.height();
    }
    EXPECT_EQ(rows, 1488); // 3100 * 0.48
    ASSERT_GE(pieces.size(), 4);
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        EXPECT_GT(pieces[i].height(), kPreparedPageSide - 40); // near the limit
        const QImage& piece = pieces[i];
        const auto* last = reinterpret_cast<const QRgb*>(piece.constScanLine(piece.height() - 1));
        for (int x = 0; x < piece.width(); ++x)
            ASSERT_LT(std::abs(qGray(last[x]) - qGray(kPaper.rgb())), 40) << "cut through ink on page " << i;
    }

    // Without blank rows: cut at 480 exactly.
    QImage noise(480, 1000, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, (x + y) % 7 == 0 ? kInk.rgb() : kPaper.rgb());
    }
    const QList<QImage> cut = fitToWidth(noise, kPaper.rgb());
    ASSERT_EQ(cut.size(), 3);
    EXPECT_EQ(cut[0].height(), 480);
    EXPECT_EQ(cut[1].height(), 480);
    EXPECT_EQ(cut[2].height(), 40);
    EXPECT_EQ(cut[1], noise.copy(0, 480, 480, 480));
}

TEST(FitWidth, CutHeightsTable)
{
    const auto heights = [](int rows, std::initializer_list<int> blank) {
        std::vector<char> flags(std::size_t(rows), 0);
        for (const int row : blank)
            flags[std::size_t(row)] = 1;
        std::unique_ptr<bool[]> bools(new bool[std::size_t(std::max(rows, 1))]);
        for (int i = 0; i < rows; ++i)
            bools[std::size_t(i)] = flags[std::size_t(i)];
        return cutHeights(std::span<const bool>(bools.get(), std::size_t(rows)));
    };
    EXPECT_EQ(heights(0, {}), QList<int>());
    EXPECT_EQ(heights(1, {}), QList<int>({ 1 }));
    EXPECT_EQ(heights(480, {}), QList<int>({ 480 }));
    EXPECT_EQ(heights(481, {}), QList<int>({ 480, 1 }));
    EXPECT_EQ(heights(1000, { 470, 479 }), QList<int>({ 480, 480, 40 })); // row 479 ends the first page
    EXPECT_EQ(heights(1000, { 400 }), QList<int>({ 401, 480, 119 }));
    EXPECT_EQ(heights(1000, { 300 }), QList<int>({ 480, 480, 40 })); // too far up
    EXPECT_EQ(heights(1000, { 360, 361 }), QList<int>({ 362, 480, 158 }));
}

TEST(Geometry, RotateAndCropTakeTheSamePixelsAsTurningTheWhole)
{
    // Odd sizes, every pixel its own colour; small enough to be taken whole.
    QImage image(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 30, y * 40, 7));
    }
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
    QImage image(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 30, y * 40, 7));
    }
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
