// Lanczos resampling: uniform areas stay exact, fine patterns do not alias,
// edges stay sharp, alpha survives, and extreme shapes work.
#include "pictures/Resample.h"

#include <QPainter>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace quorvel {
namespace {

QImage uniform(QSize size, QColor color, QImage::Format format)
{
    QImage image(size, format);
    image.fill(color);
    return image;
}

QImage checkerboard(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    return image;
}

// The largest distance of any channel of any pixel from `level`.
int largestDeviation(const QImage& image, int level)
{
    int worst = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            worst = std::max(
                { worst, std::abs(qRed(p) - level), std::abs(qGreen(p) - level), std::abs(qBlue(p) - level) });
        }
    }
    return worst;
}

struct SizeCase {
    QSize source;
    QSize target;
};

const SizeCase kSizes[] = {
    { { 1000, 700 }, { 480, 336 } }, { { 640, 480 }, { 480, 360 } }, { { 37, 11 }, { 480, 143 } },
    { { 1, 1 }, { 480, 480 } }, { { 4000, 1 }, { 480, 1 } }, { { 1, 4000 }, { 1, 480 } },
    { { 481, 480 }, { 480, 479 } }, { { 3, 900 }, { 480, 480 } },
    { { 9000, 700 }, { 40, 3 } }, // averages blocks before filtering
};

TEST(Resample, keepsUniformAreasExactlyUniform)
{
    const QColor opaque(12, 200, 99);
    const QColor translucent(200, 40, 10, 100);
    for (const SizeCase& c : kSizes) {
        const QImage scaled = resampleImage(uniform(c.source, opaque, QImage::Format_RGB888), c.target);
        ASSERT_EQ(scaled.size(), c.target);
        EXPECT_EQ(scaled.format(), QImage::Format_RGB32);
        EXPECT_EQ(scaled.convertToFormat(QImage::Format_RGB888), uniform(c.target, opaque, QImage::Format_RGB888))
            << c.source.width() << "x" << c.source.height();

        const QImage source = uniform(c.source, translucent, QImage::Format_ARGB32_Premultiplied);
        const QImage scaledAlpha = resampleImage(source, c.target);
        EXPECT_EQ(scaledAlpha.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(scaledAlpha, uniform(c.target, translucent, QImage::Format_ARGB32_Premultiplied))
            << c.source.width() << "x" << c.source.height();
    }
}

TEST(Resample, turnsAFineCheckerboardIntoGreyWithoutAliasing)
{
    struct PatternCase {
        QSize source;
        QSize target;
        int allowed; // largest deviation from mid grey
    };
    const PatternCase cases[] = {
        { { 1920, 1080 }, { 480, 270 }, 1 }, // exactly 4x
        { { 1776, 999 }, { 480, 270 }, 3 }, // 3.7x
        { { 1000, 1000 }, { 480, 480 }, 4 }, // 2.08x
        { { 2001, 1999 }, { 20, 20 }, 1 }, // ~100x, with block averaging
    };
    for (const PatternCase& c : cases) {
        const QImage board = checkerboard(c.source);
        EXPECT_LE(largestDeviation(resampleImage(board, c.target), 128), c.allowed)
            << c.source.width() << " -> " << c.target.width();
    }
}

// One white column in every three: a frequency that a 2x reduction cannot
// show. A box average turns it into a full-strength moire; Lanczos-3 damps it
// to about half (ImageMagick's Lanczos: 44 levels).
TEST(Resample, dampsStripesFinerThanTheTargetCanShow)
{
    QImage stripes(960, 64, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(stripes.scanLine(y));
        for (int x = 0; x < stripes.width(); ++x)
            row[x] = x % 3 == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    const QSize target(480, 32);
    const int ours = largestDeviation(resampleImage(stripes, target), 85);
    const int qt = largestDeviation(stripes.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 85);
    EXPECT_LE(ours, 46);
    EXPECT_LT(ours, qt * 2 / 3);
}

TEST(Resample, keepsEdgesSharp)
{
    // Black left half, white right half; count the pixels of the ramp.
    for (const SizeCase& c : { SizeCase { { 1920, 4 }, { 480, 1 } }, SizeCase { { 20, 4 }, { 480, 1 } } }) {
        QImage edge = uniform(c.source, Qt::black, QImage::Format_RGB32);
        QPainter(&edge).fillRect(QRect(c.source.width() / 2, 0, c.source.width() / 2, c.source.height()), Qt::white);
        const QImage scaled = resampleImage(edge, c.target);
        int ramp = 0;
        for (int x = 0; x < scaled.width(); ++x) {
            const int level = qRed(scaled.pixel(x, 0));
            ramp += level > 25 && level < 230 ? 1 : 0;
        }
        EXPECT_EQ(qRed(scaled.pixel(scaled.width() / 4, 0)), 0);
        EXPECT_EQ(qRed(scaled.pixel(scaled.width() * 3 / 4, 0)), 255);
        // A reduction leaves a 1..2 pixel ramp; a 24x enlargement interpolates
        // over about two source pixels.
        EXPECT_LE(ramp, c.target.width() > c.source.width() ? 48 : 2) << c.source.width();
    }
}

TEST(Resample, keepsTransparencyAndValidPremultipliedPixels)
{
    // Transparent left half, opaque red right half: the ringing of the
    // filter must not make colours larger than their alpha.
    QImage source = uniform({ 1000, 40 }, Qt::transparent, QImage::Format_ARGB32);
    QPainter(&source).fillRect(QRect(500, 0, 500, 40), Qt::red);
    for (const QSize target : { QSize(480, 19), QSize(3000, 120) }) {
        const QImage scaled = resampleImage(source, target);
        ASSERT_EQ(scaled.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(scaled.pixel(0, 0), 0u);
        EXPECT_EQ(scaled.pixel(target.width() / 4, target.height() / 2), 0u);
        EXPECT_EQ(scaled.pixel(target.width() * 3 / 4, target.height() / 2), qRgba(255, 0, 0, 255));
        for (int y = 0; y < scaled.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(scaled.constScanLine(y));
            for (int x = 0; x < scaled.width(); ++x) {
                const int alpha = qAlpha(row[x]);
                ASSERT_TRUE(qRed(row[x]) <= alpha && qGreen(row[x]) <= alpha && qBlue(row[x]) <= alpha)
                    << x << "," << y;
            }
        }
    }
}

TEST(Resample, returnsTheSourceConvertedAtItsOwnSize)
{
    const QImage board = checkerboard({ 31, 17 }).convertToFormat(QImage::Format_RGB888);
    const QImage same = resampleImage(board, board.size());
    EXPECT_EQ(same.format(), QImage::Format_RGB32);
    EXPECT_EQ(same, board.convertToFormat(QImage::Format_RGB32));
}

TEST(Resample, runsOfOneRowGiveThePixelsOfTheRowsOneByOne)
{
    // Runs of repeated rows (short, long, crossing the box stage's blocks
    // and the bottom edge) between rows of noise.
    const SizeCase sizes[] = {
        { { 300, 2000 }, { 48, 40 } }, // box stage on both axes
        { { 64, 333 }, { 60, 20 } }, // box stage down only, partial bottom box
        { { 90, 120 }, { 30, 40 } }, // Lanczos alone
        { { 50, 48 }, { 20, 48 } }, // width only: no vertical pass
        { { 40, 30 }, { 40, 7 } }, // height only
    };
    for (const SizeCase& size : sizes) {
        for (const bool alpha : { false, true }) {
            SCOPED_TRACE(
                testing::Message() << size.source.width() << "x" << size.source.height() << " alpha " << alpha);
            std::mt19937 random(5);
            const int width = size.source.width();
            const int height = size.source.height();
            std::vector<std::vector<QRgb>> rows;
            std::vector<int> runs;
            for (int y = 0; y < height;) {
                const int run = std::min(height - y, random() % 3 == 0 ? 1 : int(random() % 400) + 1);
                std::vector<QRgb> row(static_cast<std::size_t>(width));
                const int a = alpha ? int(random() % 256) : 255;
                for (QRgb& pixel : row)
                    pixel = qPremultiply(qRgba(int(random() % 256), int(random() % 256), int(random() % 256), a));
                rows.push_back(std::move(row));
                runs.push_back(run);
                y += run;
            }
            RowResampler oneByOne(size.source, size.target, alpha);
            RowResampler inRuns(size.source, size.target, alpha);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const auto* pixels = reinterpret_cast<const std::uint8_t*>(rows[i].data());
                for (int k = 0; k < runs[i]; ++k)
                    oneByOne.addRow(pixels);
                inRuns.addRows(pixels, runs[i]);
            }
            EXPECT_TRUE(inRuns.complete());
            const QImage want = oneByOne.result();
            ASSERT_FALSE(want.isNull());
            EXPECT_EQ(inRuns.result(), want);
        }
    }
}

} // namespace
} // namespace quorvel
