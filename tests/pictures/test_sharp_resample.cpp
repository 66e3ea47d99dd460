// Scaling prepared scans down: thin strokes keep their darkness and the gaps
// between them stay light, while uniform areas, enlargements and slight
// reductions come out exactly as the plain resampler gives them.
#include "pictures/Resample.h"
#include "pictures/SharpResample.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Vertical strokes one pixel wide, `pitch` apart, dark on light paper.
QImage strokes(QSize size, int pitch)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = x % pitch == pitch / 2 ? qRgb(20, 20, 20) : qRgb(240, 240, 240);
    }
    return image;
}

// The darkest and the lightest grey along the middle row, away from the edges.
std::pair<int, int> range(const QImage& image)
{
    int darkest = 255, lightest = 0;
    const int y = image.height() / 2;
    for (int x = 4; x < image.width() - 4; ++x) {
        darkest = std::min(darkest, qGray(image.pixel(x, y)));
        lightest = std::max(lightest, qGray(image.pixel(x, y)));
    }
    return { darkest, lightest };
}

TEST(SharpResample, StrokesKeepTheirContrastWhenReduced)
{
    // Strokes 6 pixels apart reduced 2.5 times: 2.4 pixels apart.
    const QImage source = strokes(QSize(1200, 60), 6);
    const QSize target(480, 24);
    const auto [plainDark, plainLight] = range(resampleImage(source, target));
    const auto [sharpDark, sharpLight] = range(resampleSharp(source, target));
    std::printf("strokes: plain %d..%d, sharpened %d..%d\n", plainDark, plainLight, sharpDark, sharpLight);
    EXPECT_LT(sharpDark, plainDark - 15); // the strokes darker
    EXPECT_GE(sharpLight, plainLight); // the gaps no darker
}

TEST(SharpResample, NothingChangesWhereNothingIsReduced)
{
    const QImage source = strokes(QSize(500, 40), 5);
    const struct {
        QSize target;
        bool same;
    } cases[] = {
        { QSize(500, 40), true }, // the same size
        { QSize(1000, 80), true }, // enlarged
        { QSize(480, 39), true }, // a reduction too slight to sharpen
        { QSize(200, 16), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(resampleSharp(source, c.target) == resampleImage(source, c.target), c.same) << c.target.width();

    // Uniform areas stay exact; premultiplied colour never exceeds its alpha.
    QImage grey(300, 300, QImage::Format_RGB32);
    grey.fill(qRgb(200, 190, 180));
    EXPECT_EQ(resampleSharp(grey, QSize(100, 100)).pixel(50, 50), qRgb(200, 190, 180));
    QImage translucent(300, 30, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 300; ++x)
            translucent.setPixel(x, y, x % 4 ? qRgba(0, 0, 0, 0) : qRgba(128, 128, 128, 128));
    }
    const QImage reduced = resampleSharp(translucent, QSize(100, 10));
    ASSERT_EQ(reduced.format(), QImage::Format_ARGB32_Premultiplied);
    const auto* row = reinterpret_cast<const QRgb*>(reduced.constScanLine(5));
    for (int x = 0; x < reduced.width(); ++x)
        ASSERT_LE(qRed(row[x]), qAlpha(row[x])) << x;
}

} // namespace
} // namespace quorvel
