// The page encoder checked against an independent reading of its output.
#include "pages/PageEncoder.h"
#include "tests/support/PageFileCheck.h"
#include "tests/support/PngChunks.h"

#include <QImage>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// The colours the encoder must store: the pixels' r, g, b as held.
QByteArray expectedRgbRows(const QImage& page)
{
    const QImage argb = page.format() == QImage::Format_ARGB32_Premultiplied || page.format() == QImage::Format_RGB32
            || page.format() == QImage::Format_ARGB32
        ? page
        : page.convertToFormat(QImage::Format_ARGB32);
    QByteArray rgb;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            rgb.append(char(qRed(line[x])));
            rgb.append(char(qGreen(line[x])));
            rgb.append(char(qBlue(line[x])));
        }
    }
    return rgb;
}

QImage noisePage(int width, int height, QImage::Format format, quint32 seed)
{
    QImage image(width, height, QImage::Format_ARGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = random.generate();
    }
    if (format == QImage::Format_ARGB32_Premultiplied) {
        // Keep each colour at or below its alpha so the pixels are valid premultiplied ones.
        image.reinterpretAsFormat(format);
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const int a = qAlpha(line[x]);
                line[x] = qRgba(qRed(line[x]) * a / 255, qGreen(line[x]) * a / 255, qBlue(line[x]) * a / 255, a);
            }
        }
        return image;
    }
    return image.convertToFormat(format);
}

QImage gradientPage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x + y) & 0xFF));
    return image;
}

struct EncodeCase {
    const char* name;
    QImage page;
    int level;
};

} // namespace

TEST(PageEncoder, OutputIsExactlyTheLaidDownPngForm)
{
    const EncodeCase cases[] = {
        { "noise spanning several IDATs", noisePage(480, 480, QImage::Format_RGB32, 1), 1 },
        { "noise at best compression", noisePage(480, 300, QImage::Format_RGB32, 2), 9 },
        { "text page height", gradientPage(480, 248), 6 },
        { "one row", gradientPage(480, 1), 6 },
        { "single pixel", gradientPage(1, 1), 3 },
        { "odd width", gradientPage(7, 5), 6 },
        { "alpha dropped, premultiplied colours kept", noisePage(480, 20, QImage::Format_ARGB32_Premultiplied, 3), 6 },
        { "alpha dropped, straight colours kept", noisePage(480, 20, QImage::Format_ARGB32, 4), 6 },
        { "24-bit source", noisePage(480, 20, QImage::Format_RGB888, 5), 6 },
        { "semi-transparent RGBA", noisePage(33, 9, QImage::Format_RGBA8888, 6), 2 },
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray png = encodePage(c.page, c.level);
        const PageFileReading reading = readPageFile(png, c.level);
        ASSERT_EQ(reading.problem, QString());
        EXPECT_EQ(reading.size, c.page.size());
        const QByteArray& rgb = reading.rgb;
        EXPECT_EQ(rgb, expectedRgbRows(c.page));

        const QImage decoded = QImage::fromData(png, "PNG");
        ASSERT_FALSE(decoded.isNull());
        EXPECT_EQ(expectedRgbRows(decoded), rgb);
    }
}

TEST(PageEncoder, LargeNoisePageIsCutIntoSeveralFullIdatChunks)
{
    const QByteArray png = encodePage(noisePage(480, 480, QImage::Format_RGB32, 7), 1);
    std::vector<PngChunk> chunks;
    ASSERT_EQ(splitPngChunks(png, chunks), QString());
    const auto idats = std::count_if(chunks.begin(), chunks.end(), [](const PngChunk& c) { return c.type == "IDAT"; });
    EXPECT_GE(idats, 3);
}
