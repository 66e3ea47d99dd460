// Deciding what a scan needs, on a table of booklet and A5 scans drawn here
// at 150 dpi with real 8 pt text: spreads are split and single pages (also
// with a picture or a wide gap across their middle) are not; what the
// decision and the steps did is told page by page.
#include "pictures/Picture.h"
#include "preparation/PagePreparer.h"
#include "preparation/PreparedSteps.h"
#include "preparation/ScanDecision.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTransform>
#include <gtest/gtest.h>
#include <memory>

using namespace quorvel;

namespace {

// 150 dpi: millimetres to pixels.
constexpr int mm(double millimetres)
{
    return int(millimetres * 150 / 25.4 + 0.5);
}

const QColor kWhitePaper(242, 240, 236);
const QColor kTintedPaper(226, 214, 184);
const QColor kInk(25, 25, 30);

// Lines of random words in an 8 pt serif (17 pixels at 150 dpi) filling `area`.
void drawText(QPainter& painter, const QRect& area, quint32 seed)
{
    static const char* const words[] = { "the", "controller", "press", "button", "to", "jump", "memory", "card", "save",
        "your", "game", "at", "any", "point", "of", "stage", "select", "options", "sound", "and", "menu" };
    QRandomGenerator random(seed);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(17);
    painter.setFont(font);
    painter.setPen(kInk);
    const QFontMetrics metrics(font);
    for (int baseline = area.top() + metrics.ascent(); baseline + metrics.descent() <= area.bottom();
         baseline += metrics.lineSpacing()) {
        QString line;
        for (;;) {
            const QString next = QString::fromLatin1(words[random.bounded(int(std::size(words)))]);
            const QString longer = line.isEmpty() ? next : line + QLatin1Char(' ') + next;
            if (metrics.horizontalAdvance(longer) > area.width())
                break;
            line = longer;
        }
        painter.drawText(area.left(), baseline, line);
    }
}

// A colourful picture, as a photo printed on the page.
void drawPhoto(QPainter& painter, const QRect& area)
{
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, QColor(40, 90, 160));
    gradient.setColorAt(0.5, QColor(200, 160, 60));
    gradient.setColorAt(1, QColor(60, 130, 50));
    painter.fillRect(area, gradient);
    painter.setBrush(QColor(180, 40, 40));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(area.adjusted(area.width() / 3, area.height() / 4, -area.width() / 3, -area.height() / 4));
}

enum class Fault { None, Tinted, ShadowedGutter, Skewed, DarkEdgesAndDust };

QImage blank(QSize size, Fault fault)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(fault == Fault::Tinted || fault == Fault::ShadowedGutter ? kTintedPaper : kWhitePaper);
    return image;
}

// The light falling off towards the spine at column `spine`, over a tenth of the width each side.
void shadeGutter(QImage& image, int spine)
{
    const int reach = image.width() / 10;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = std::max(0, spine - reach); x < std::min(image.width(), spine + reach); ++x) {
            const double depth = 1.0 - std::abs(x - spine) / double(reach);
            const double keep = 1.0 - 0.55 * depth * depth;
            row[x] = qRgb(int(qRed(row[x]) * keep), int(qGreen(row[x]) * keep), int(qBlue(row[x]) * keep));
        }
    }
}

// A scanner lid's dark edges along the top and the left, and specks of dust all over.
void darkEdgesAndDust(QImage& image)
{
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, image.width(), image.height() / 40), QColor(20, 20, 20));
    painter.fillRect(QRect(0, 0, image.width() / 60, image.height()), QColor(35, 30, 30));
    QRandomGenerator random(99);
    for (int i = 0; i < 60; ++i)
        painter.fillRect(QRect(int(random.bounded(image.width())), int(random.bounded(image.height())), 2, 2), kInk);
}

QImage skewed(const QImage& image, double degrees)
{
    QImage result(image.size(), QImage::Format_RGB32);
    result.fill(image.pixel(2, 2));
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(image.width() / 2.0, image.height() / 2.0);
    painter.rotate(degrees);
    painter.translate(-image.width() / 2.0, -image.height() / 2.0);
    painter.drawImage(0, 0, image);
    return result;
}

// Two pages of `page` size side by side, each with text inside `margin`.
QImage spreadScan(QSize page, int margin, Fault fault)
{
    QImage image = blank(QSize(2 * page.width(), page.height()), fault);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        for (int side = 0; side < 2; ++side)
            drawText(painter,
                QRect(side * page.width() + margin, margin, page.width() - 2 * margin, page.height() - 2 * margin),
                quint32(11 + side));
    }
    if (fault == Fault::ShadowedGutter)
        shadeGutter(image, page.width());
    if (fault == Fault::DarkEdgesAndDust)
        darkEdgesAndDust(image);
    return fault == Fault::Skewed ? skewed(image, 1.2) : image;
}

enum class Middle { Text, Photo, WideGap, BlankBand };

// One page: text inside `margin`, with `middle` across its middle.
QImage singleScan(QSize size, int margin, Middle middle, Fault fault)
{
    QImage image = blank(size, fault);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRect text(margin, margin, size.width() - 2 * margin, size.height() - 2 * margin);
    switch (middle) {
    case Middle::Text:
        drawText(painter, text, 5);
        break;
    case Middle::Photo: {
        const QRect photo(text.left(), text.top() + text.height() / 3, text.width(), text.height() / 3);
        drawText(painter, QRect(text.topLeft(), QSize(text.width(), text.height() / 3 - mm(3))), 5);
        drawPhoto(painter, photo);
        drawText(painter, QRect(text.left(), photo.bottom() + mm(3), text.width(), text.height() / 3 - mm(3)), 6);
        break;
    }
    case Middle::WideGap: {
        // Two columns with a fifth of the width blank between them.
        const int column = text.width() * 2 / 5;
        drawText(painter, QRect(text.left(), text.top(), column, text.height()), 5);
        drawText(painter, QRect(text.right() - column, text.top(), column, text.height()), 6);
        break;
    }
    case Middle::BlankBand: {
        const int part = text.height() / 3;
        drawText(painter, QRect(text.left(), text.top(), text.width(), part), 5);
        drawText(painter, QRect(text.left(), text.bottom() - part, text.width(), part), 6);
        break;
    }
    }
    painter.end();
    if (fault == Fault::DarkEdgesAndDust)
        darkEdgesAndDust(image);
    return fault == Fault::Skewed ? skewed(image, -0.9) : image;
}

const QSize kBooklet(mm(120), mm(120));
const QSize kA5(mm(148), mm(210));

struct ScanCase {
    const char* name;
    QImage scan;
    bool spread;
};

QList<ScanCase> scanTable()
{
    return {
        { "booklet spread", spreadScan(kBooklet, mm(9), Fault::None), true },
        { "booklet spread on tinted paper", spreadScan(kBooklet, mm(9), Fault::Tinted), true },
        { "booklet spread with a shadowed gutter", spreadScan(kBooklet, mm(9), Fault::ShadowedGutter), true },
        { "booklet spread skewed", spreadScan(kBooklet, mm(9), Fault::Skewed), true },
        { "booklet spread with dark edges and dust", spreadScan(kBooklet, mm(9), Fault::DarkEdgesAndDust), true },
        { "booklet spread with narrow inner margins", spreadScan(kBooklet, mm(5), Fault::None), true },
        { "A5 spread", spreadScan(kA5, mm(14), Fault::None), true },
        { "A5 spread with a shadowed gutter", spreadScan(kA5, mm(14), Fault::ShadowedGutter), true },
        { "booklet page", singleScan(kBooklet, mm(9), Middle::Text, Fault::None), false },
        { "booklet page with dark edges and dust", singleScan(kBooklet, mm(9), Middle::Text, Fault::DarkEdgesAndDust),
            false },
        { "A5 page on its side with dark edges and dust",
            singleScan(kA5.transposed(), mm(14), Middle::Text, Fault::DarkEdgesAndDust), false },
        { "booklet page with a photo across its middle", singleScan(kBooklet, mm(9), Middle::Photo, Fault::Tinted),
            false },
        { "booklet page with a wide gap across its middle", singleScan(kBooklet, mm(9), Middle::WideGap, Fault::None),
            false },
        { "A5 page", singleScan(kA5, mm(14), Middle::Text, Fault::Tinted), false },
        { "A5 page with a photo across its middle", singleScan(kA5, mm(14), Middle::Photo, Fault::None), false },
        { "A5 page with a wide gap across its middle", singleScan(kA5, mm(14), Middle::WideGap, Fault::Skewed), false },
        { "A5 page with a blank band across its middle", singleScan(kA5, mm(14), Middle::BlankBand, Fault::None),
            false },
        { "A5 page lying on its side", singleScan(kA5.transposed(), mm(14), Middle::Text, Fault::None), false },
        { "A5 page on its side with a photo across its middle",
            singleScan(kA5.transposed(), mm(14), Middle::Photo, Fault::Tinted), false },
    };
}

Picture pictureOf(const QImage& image)
{
    return Picture(std::make_shared<RasterPicture>(image));
}

TEST(ScanDecision, SpreadsAreSplitAndSinglePagesAreNot)
{
    for (const ScanCase& scan : scanTable()) {
        SCOPED_TRACE(scan.name);
        EXPECT_EQ(isSpread(scan.scan), scan.spread);
        const PagePreparation steps = decideScanSteps(scan.scan, {});
        EXPECT_EQ(steps.split != PagePreparation::Split::None, scan.spread);
        // Every one of them holds text.
        EXPECT_TRUE(steps.deskew && steps.trim && steps.clean);
        EXPECT_FALSE(steps.scan);
    }
}

TEST(ScanDecision, FitToWidthOnlyForTallColumnsAndNothingForABlankPage)
{
    // An A5 page's text is 1.5 times as tall as wide; a booklet page's is square.
    EXPECT_TRUE(decideScanSteps(singleScan(kA5, mm(14), Middle::Text, Fault::None), {}).fitWidth);
    EXPECT_TRUE(decideScanSteps(spreadScan(kA5, mm(14), Fault::None), {}).fitWidth);
    EXPECT_FALSE(decideScanSteps(singleScan(kBooklet, mm(9), Middle::Text, Fault::None), {}).fitWidth);
    EXPECT_FALSE(decideScanSteps(spreadScan(kBooklet, mm(9), Fault::Tinted), {}).fitWidth);

    const PagePreparation nothing = decideScanSteps(blank(kA5, Fault::Tinted), {});
    EXPECT_EQ(nothing, PagePreparation {});
    // Asked-for steps stay, and the entry's order of a split holds.
    PagePreparation asked;
    asked.fitWidth = true;
    asked.split = PagePreparation::Split::RightFirst;
    EXPECT_TRUE(decideScanSteps(blank(kA5, Fault::Tinted), asked).fitWidth);
    EXPECT_EQ(
        decideScanSteps(spreadScan(kBooklet, mm(9), Fault::None), asked).split, PagePreparation::Split::RightFirst);
}

TEST(ScanDecision, PreparedPicturesTellWhatWasDone)
{
    PagePreparation scan;
    scan.scan = true;
    PreparedSteps steps;
    const QImage spread = spreadScan(kBooklet, mm(9), Fault::Skewed);
    EXPECT_EQ(preparePictures(pictureOf(spread), scan, &steps).size(), 2);
    EXPECT_EQ(steps.pages, 2);
    EXPECT_EQ(steps.turns.size(), 2);
    for (const double turn : steps.turns)
        EXPECT_NEAR(turn, 1.2, 0.2);
    const QString said = describeSteps({ steps });
    EXPECT_TRUE(said.startsWith(QStringLiteral("page 1-2: split, straightened 1."))) << qPrintable(said);
    EXPECT_TRUE(said.endsWith(QStringLiteral("°, trimmed, cleaned up"))) << qPrintable(said);

    // Turned first: the spread scanned upside down is split as well.
    scan.rotate = 180;
    EXPECT_EQ(preparePictures(pictureOf(spread.transformed(QTransform().rotate(180))), scan, &steps).size(), 2);

    // An asked-for split of a page not wider than high says so.
    PagePreparation split;
    split.split = PagePreparation::Split::LeftFirst;
    split.deskew = true;
    EXPECT_EQ(preparePictures(pictureOf(singleScan(kA5, mm(14), Middle::Text, Fault::None)), split, &steps).size(), 1);
    EXPECT_TRUE(steps.splitRefused);
    EXPECT_EQ(describeSteps({ steps }), QStringLiteral("page 1: not split (not wider than high), no skew found"));
}

TEST(ScanDecision, DescriptionsShareRangesOfLikePages)
{
    const auto picture = [](int first, int pages, bool split, double turn) {
        PreparedSteps steps;
        steps.scan = true;
        steps.applied.split = split ? PagePreparation::Split::LeftFirst : PagePreparation::Split::None;
        steps.applied.deskew = steps.applied.trim = steps.applied.clean = true;
        steps.turns = QList<double>(split ? 2 : 1, turn);
        steps.firstPage = first;
        steps.pages = pages;
        return steps;
    };
    EXPECT_EQ(describeSteps({ picture(1, 2, true, 0), picture(3, 2, true, 0), picture(5, 1, false, -0.84) }),
        QStringLiteral("page 1-4: split, trimmed, cleaned up; page 5: straightened 0.8°, trimmed, cleaned up"));
    PreparedSteps blankPage;
    blankPage.scan = true;
    blankPage.pages = 1;
    EXPECT_EQ(describeSteps({ blankPage }), QStringLiteral("page 1: left as it is (no ink found)"));
    // An asked-for preparation that did all it was asked says nothing.
    PreparedSteps trimmed;
    trimmed.applied.trim = true;
    trimmed.turns = { 0.0 };
    trimmed.pages = 1;
    EXPECT_EQ(describeSteps({ trimmed }), QString());
    EXPECT_EQ(describeSteps({}), QString());
}

} // namespace
