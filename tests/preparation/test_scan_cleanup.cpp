// Cleaning up scans of known content: the paper under each lighting comes
// out white and the ink dark, a photo keeps its colour, specks go while the
// small marks of text stay, shadows and scanner borders at the edge become
// paper, and the trim's box holds the text alone.
#include "pictures/Picture.h"
#include "preparation/PagePreparer.h"
#include "preparation/ScanCleanup.h"
#include "preparation/ScanGray.h"
#include "preparation/Trim.h"
#include "tests/preparation/SyntheticScans.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// A page of text in black on white, before the scanner's light.
QImage printedPage(QSize size, const QRect& text, int pitch = 18, quint32 seed = 5)
{
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    drawTextLines(painter, text, pitch, seed);
    return page;
}

int level(QRgb pixel)
{
    return qGray(pixel);
}

// Paper: white in the print and at least `clear` pixels from anything that is not.
bool isClearPaper(const QImage& print, int x, int y, int clear)
{
    for (int dy = -clear; dy <= clear; ++dy) {
        for (int dx = -clear; dx <= clear; ++dx) {
            const int nx = std::clamp(x + dx, 0, print.width() - 1), ny = std::clamp(y + dy, 0, print.height() - 1);
            if (print.pixel(nx, ny) != qRgb(255, 255, 255))
                return false;
        }
    }
    return true;
}

struct Levels {
    double paperMean = 0;
    int paperDarkest = 255;
    double inkMean = 0;
};

// The cleaned page's levels where the print has clear paper and where it has
// ink inside a letter (not its edge), within `area`.
Levels levelsOf(const QImage& print, const QImage& cleaned, const QRect& area)
{
    Levels levels;
    double paperSum = 0, inkSum = 0;
    int paper = 0, ink = 0;
    for (int y = area.top() + 1; y < area.bottom(); ++y) {
        for (int x = area.left() + 1; x < area.right(); ++x) {
            const int value = level(cleaned.pixel(x, y));
            if (isClearPaper(print, x, y, 2)) {
                paperSum += value, ++paper;
                levels.paperDarkest = std::min(levels.paperDarkest, value);
            } else if (print.pixel(x, y) != qRgb(255, 255, 255) && print.pixel(x - 1, y) == print.pixel(x, y)
                && print.pixel(x + 1, y) == print.pixel(x, y)) {
                inkSum += value, ++ink;
            }
        }
    }
    levels.paperMean = paper ? paperSum / paper : 0;
    levels.inkMean = ink ? inkSum / ink : 255;
    return levels;
}

QImage cleaned(QImage page)
{
    cleanUpScan(page);
    return page;
}

} // namespace

TEST(ScanCleanup, PaperComesOutWhiteAndInkDark)
{
    const struct {
        const char* name;
        QColor tint;
        double darkest;
        int noise;
    } cases[] = {
        { "yellowed sheet", QColor(240, 226, 186), 1.0, 4 },
        { "light falling off", Qt::white, 0.6, 4 },
        { "tinted, shaded and noisy", QColor(236, 228, 204), 0.55, 8 },
        { "grey sheet", QColor(200, 200, 200), 0.9, 3 },
    };
    const QImage print = printedPage(QSize(700, 1000), QRect(60, 70, 580, 860));
    for (const auto& c : cases) {
        QImage scan = print;
        lightAsScanned(scan, c.tint, c.darkest, c.noise);
        const Levels before = levelsOf(print, scan, scan.rect());
        const QImage result = cleaned(scan);
        const Levels after = levelsOf(print, result, result.rect());
        std::printf("clean up, %s: paper %.1f (darkest %d) from %.1f, ink %.1f from %.1f\n", c.name, after.paperMean,
            after.paperDarkest, before.paperMean, after.inkMean, before.inkMean);
        EXPECT_GE(after.paperMean, 253) << c.name;
        EXPECT_GE(after.paperDarkest, 235) << c.name;
        EXPECT_LE(after.inkMean, 40) << c.name;
        // Neutral: the paper is as white in each channel.
        const QRgb corner = result.pixel(20, 20);
        EXPECT_GE(std::min({ qRed(corner), qGreen(corner), qBlue(corner) }), 250) << c.name;
    }
}

TEST(ScanCleanup, PhotosKeepTheirColours)
{
    const QImage print = printedPage(QSize(700, 1000), QRect(60, 70, 580, 860));
    QImage scan = print;
    const QRect photo(120, 380, 300, 200);
    {
        // A photo: smooth colours with light and dark parts, and a flat grey
        // window of a screenshot.
        QImage picture(photo.size(), QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y) {
            for (int x = 0; x < photo.width(); ++x) {
                const double u = double(x) / photo.width(), v = double(y) / photo.height();
                picture.setPixel(
                    x, y, qRgb(int(90 + 140 * u), int(60 + 120 * v + 30 * std::sin(u * 9)), int(200 - 150 * u * v)));
            }
        }
        QPainter painter(&scan);
        painter.fillRect(photo.adjusted(-12, -12, 12, 12), Qt::white);
        painter.drawImage(photo.topLeft(), picture);
        painter.fillRect(QRect(480, 700, 140, 120), QColor(160, 160, 170));
    }
    const QImage original = scan;
    lightAsScanned(scan, QColor(238, 230, 210), 0.85, 3);
    const QImage result = cleaned(scan);
    const auto meanOf = [](const QImage& image, const QRect& area) {
        double red = 0, green = 0, blue = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                red += qRed(pixel), green += qGreen(pixel), blue += qBlue(pixel);
            }
        }
        const double count = double(area.width()) * area.height();
        return std::array<double, 3> { red / count, green / count, blue / count };
    };
    for (const QRect& area : { photo, QRect(480, 700, 140, 120) }) {
        const auto before = meanOf(scan, area), after = meanOf(result, area);
        std::printf("clean up, picture at %d,%d: mean %.1f %.1f %.1f from %.1f %.1f %.1f\n", area.x(), area.y(),
            after[0], after[1], after[2], before[0], before[1], before[2]);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(after[std::size_t(channel)], before[std::size_t(channel)], 3.0) << area.x();
    }
    // The text beside them is cleaned all the same.
    const Levels text = levelsOf(print, result, QRect(60, 70, 580, 280));
    EXPECT_GE(text.paperMean, 252);
    EXPECT_LE(text.inkMean, 40);
}

TEST(ScanCleanup, SpecksGoWhileDotsStopsAndCommasStay)
{
    QImage print = printedPage(QSize(700, 1000), QRect(60, 70, 580, 700));
    // A line of its own: letters 8 high on a baseline at 880, an i with its
    // dot, a full stop, a comma and an accent over a letter.
    const QColor ink(30, 30, 40);
    const int baseline = 880;
    const QRect marks[] = {
        QRect(108, baseline - 12, 2, 2), // the dot of i (its stem below)
        QRect(121, baseline - 2, 2, 2), // a full stop after a letter
        QRect(145, baseline - 1, 2, 4), // a comma after a letter, reaching below
        QRect(162, baseline - 12, 3, 2), // an accent over a letter
    };
    const QRect specks[] = {
        QRect(20, 20, 3, 3), // margin
        QRect(660, 500, 2, 2), // margin beside the text
        QRect(300, 820, 3, 2), // between paragraphs
        QRect(500, 950, 4, 4), // below the text
        QRect(400, 880, 1, 1), // far along the marks' line
    };
    {
        QPainter painter(&print);
        painter.fillRect(QRect(100, baseline - 8, 5, 8), ink);
        painter.fillRect(QRect(108, baseline - 8, 2, 8), ink); // i
        painter.fillRect(QRect(113, baseline - 8, 7, 8), ink);
        painter.fillRect(QRect(130, baseline - 8, 14, 8), ink);
        painter.fillRect(QRect(156, baseline - 8, 6, 8), ink);
        painter.fillRect(QRect(160, baseline - 8, 6, 8), ink);
        for (const QRect& mark : marks)
            painter.fillRect(mark, ink);
        for (const QRect& speck : specks)
            painter.fillRect(speck, ink);
    }
    QImage scan = print;
    lightAsScanned(scan, QColor(236, 230, 214), 0.8, 4);
    const QImage result = cleaned(scan);
    const auto darkest = [&](const QRect& area) {
        int value = 255;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                value = std::min(value, level(result.pixel(x, y)));
        }
        return value;
    };
    for (const QRect& mark : marks)
        EXPECT_LE(darkest(mark), 80) << "mark at " << mark.x() << "," << mark.y();
    for (const QRect& speck : specks)
        EXPECT_GE(darkest(speck.adjusted(-1, -1, 1, 1)), 245) << "speck at " << speck.x() << "," << speck.y();
    const Levels text = levelsOf(print, result, QRect(60, 70, 580, 700));
    EXPECT_LE(text.inkMean, 40);
}

TEST(ScanCleanup, ShadowsAndBordersAtTheEdgeBecomePaper)
{
    const struct {
        const char* name;
        QRect band; // where the edge is dark
        int darkest; // its level at the page's edge
        bool gradual; // fading into the paper across the band, else flat
    } cases[] = {
        { "gutter shadow, wide", QRect(620, 0, 80, 1000), 60, true },
        { "gutter shadow, narrow and deep", QRect(680, 0, 20, 1000), 25, true },
        { "scanner border", QRect(0, 0, 14, 1000), 10, false },
        { "scanner border along the foot", QRect(0, 985, 700, 15), 0, false },
    };
    const QImage print = printedPage(QSize(700, 1000), QRect(60, 70, 540, 860));
    for (const auto& c : cases) {
        QImage scan = print;
        for (int y = c.band.top(); y <= c.band.bottom(); ++y) {
            for (int x = c.band.left(); x <= c.band.right(); ++x) {
                // Gradual bands darken towards the right edge.
                const double depth = c.gradual ? double(x - c.band.left() + 1) / c.band.width() : 1.0;
                const int target = int(255 - (255 - c.darkest) * depth * depth);
                const QRgb pixel = scan.pixel(x, y);
                scan.setPixel(
                    x, y, qRgb(qRed(pixel) * target / 255, qGreen(pixel) * target / 255, qBlue(pixel) * target / 255));
            }
        }
        lightAsScanned(scan, QColor(236, 230, 214), 0.9, 4);
        const QImage result = cleaned(scan);
        const Levels band = levelsOf(print, result, c.band);
        const Levels text = levelsOf(print, result, QRect(60, 70, 540, 860));
        std::printf("clean up, %s: paper there %.1f (darkest %d)\n", c.name, band.paperMean, band.paperDarkest);
        EXPECT_GE(band.paperMean, 250) << c.name;
        EXPECT_GE(band.paperDarkest, 200) << c.name;
        EXPECT_LE(text.inkMean, 40) << c.name;
    }
}

TEST(ScanCleanup, PagesWithoutPaperStayAsTheyAre)
{
    QImage lightOnDark = printedPage(QSize(400, 300), QRect(30, 30, 340, 240));
    lightOnDark.invertPixels();
    QImage tiny(7, 40, QImage::Format_RGB32);
    tiny.fill(QColor(200, 190, 160));
    for (const QImage& page : { lightOnDark, tiny })
        EXPECT_EQ(cleaned(page), page) << page.width();
}

// The trim's box holds the text: not a speck in the margin, nor the fringe
// of a gutter's shadow and the light falling off towards it.
TEST(ScanCleanup, TrimBoxIgnoresSpecksAndShadowBands)
{
    QImage scan = printedPage(QSize(1400, 2000), QRect(160, 200, 1000, 1500), 36);
    QRect text;
    for (int y = 0; y < scan.height(); ++y) {
        for (int x = 0; x < scan.width(); ++x) {
            if (scan.pixel(x, y) != qRgb(255, 255, 255))
                text |= QRect(x, y, 1, 1);
        }
    }
    {
        QPainter painter(&scan);
        for (const QPoint at : { QPoint(60, 80), QPoint(1300, 1900), QPoint(700, 1850), QPoint(80, 1000) })
            painter.fillRect(QRect(at, QSize(6, 6)), QColor(30, 30, 40));
    }
    // A shadow darkening the last 140 columns towards the gutter.
    for (int y = 0; y < scan.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(scan.scanLine(y));
        for (int x = 1260; x < scan.width(); ++x) {
            const double depth = (x - 1260) / 140.0;
            const int light = int(255 - 200 * depth * depth);
            line[x] = qRgb(qRed(line[x]) * light / 255, qGreen(line[x]) * light / 255, qBlue(line[x]) * light / 255);
        }
    }
    lightAsScanned(scan, QColor(236, 228, 206), 0.75, 10);
    const QRect box = contentBox(scan);
    std::printf("trim on a shaded, dusty page: box %d,%d %dx%d, text %d,%d %dx%d\n", box.x(), box.y(), box.width(),
        box.height(), text.x(), text.y(), text.width(), text.height());
    const int error = std::max({ std::abs(box.left() - text.left()), std::abs(box.top() - text.top()),
        std::abs(box.right() - text.right()), std::abs(box.bottom() - text.bottom()) });
    EXPECT_LE(error, 6); // within the reduced copy's pixels
}

// Through the preparer, with every step: the pages come out white round
// the text and hold it.
TEST(ScanCleanup, PreparedPagesAreCleanedBeforeFitToWidth)
{
    QImage scan = printedPage(QSize(900, 1300), QRect(120, 150, 660, 1000));
    lightAsScanned(scan, QColor(236, 228, 206), 0.6, 6);
    PagePreparation preparation;
    preparation.trim = preparation.clean = preparation.fitWidth = true;
    const QList<QImage> pages = preparePictures(Picture(std::make_shared<RasterPicture>(scan)), preparation);
    ASSERT_FALSE(pages.isEmpty());
    for (const QImage& page : pages) {
        EXPECT_EQ(page.width(), 480);
        EXPECT_GE(level(page.pixel(1, 1)), 250);
        EXPECT_GE(level(page.pixel(page.width() - 2, page.height() / 2)), 250);
    }
}
