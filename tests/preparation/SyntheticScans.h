// Scans of known geometry drawn in the test: pages of text lines (words as
// dark bars of letters), spreads with their gutter where the test puts it,
// pages turned by a known angle, dark scanner borders and dust, and the
// light of a scanner: a tinted sheet, light falling off, noise.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace quorvel::test {

inline const QColor kPaper(236, 232, 222);
inline const QColor kInk(30, 30, 40);

// Lines of words filling `area` of `painter`'s image: each line `pitch`
// apart, its letters `pitch` * 0.45 high, words and letters of random width.
inline void drawTextLines(QPainter& painter, const QRect& area, int pitch, quint32 seed)
{
    QRandomGenerator random(seed);
    const int letterHeight = std::max(2, pitch * 45 / 100);
    const int letterWidth = std::max(2, pitch * 3 / 10);
    for (int top = area.top(); top + letterHeight <= area.bottom(); top += pitch) {
        int x = area.left();
        while (x < area.right() - letterWidth) {
            const int letters = 2 + int(random.bounded(8));
            for (int i = 0; i < letters && x < area.right() - letterWidth; ++i) {
                const int width = letterWidth / 2 + int(random.bounded(quint32(letterWidth)));
                const int rise = random.bounded(4) == 0 ? letterHeight / 3 : 0; // ascenders
                painter.fillRect(QRect(x, top - rise, std::max(1, width - 1), letterHeight + rise), kInk);
                x += width + std::max(1, letterWidth / 4);
            }
            x += letterWidth;
        }
    }
}

inline QImage textPage(QSize size, const QRect& text, int pitch, quint32 seed = 1)
{
    QImage page(size, QImage::Format_RGB32);
    page.fill(kPaper);
    QPainter painter(&page);
    drawTextLines(painter, text, pitch, seed);
    return page;
}

// `page` turned clockwise by `degrees` about its centre, on a canvas of its
// own size filled with paper (its corners cut, as a scanner's glass does).
inline QImage turned(const QImage& page, double degrees)
{
    QImage result(page.size(), QImage::Format_RGB32);
    result.fill(kPaper);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(page.width() / 2.0, page.height() / 2.0);
    painter.rotate(degrees);
    painter.translate(-page.width() / 2.0, -page.height() / 2.0);
    painter.drawImage(0, 0, page);
    return result;
}

// A spread `size` wide whose right page starts at column `gutter`, with a
// shadow `shadow` wide about it (none when 0) and text on both pages kept
// `inner` away from the gutter.
inline QImage spread(QSize size, int gutter, int shadow, int inner, quint32 seed = 7)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kPaper);
    QPainter painter(&image);
    const int margin = size.height() / 12;
    drawTextLines(
        painter, QRect(margin, margin, gutter - inner - margin, size.height() - 2 * margin), size.height() / 40, seed);
    drawTextLines(painter,
        QRect(gutter + inner, margin, size.width() - gutter - inner - margin, size.height() - 2 * margin),
        size.height() / 40, seed + 1);
    for (int dx = -shadow / 2; dx <= shadow / 2 && shadow > 0; ++dx) {
        const double depth = 1.0 - std::abs(dx) / (shadow / 2.0 + 1); // darkest at the fold
        const int level = int(kPaper.red() - depth * 150);
        painter.fillRect(QRect(gutter + dx, 0, 1, size.height()), QColor(level, level, level));
    }
    return image;
}

// `page` as a scanner sees it: every pixel times `tint` (the sheet's colour
// on white), the light falling off towards the right edge to `darkest` of
// itself (quadratically), and noise of up to `noise` levels.
inline void lightAsScanned(QImage& page, QColor tint, double darkest, int noise, quint32 seed = 3)
{
    QRandomGenerator random(seed);
    for (int y = 0; y < page.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(page.scanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            const double along = double(x) / std::max(1, page.width() - 1);
            const double light = 1.0 - (1.0 - darkest) * along * along;
            const int shake = noise > 0 ? int(random.bounded(2 * noise + 1)) - noise : 0;
            const auto lit = [&](int channel, int tinted) {
                return std::clamp(int(channel * tinted / 255.0 * light) + shake, 0, 255);
            };
            line[x] = qRgb(
                lit(qRed(line[x]), tint.red()), lit(qGreen(line[x]), tint.green()), lit(qBlue(line[x]), tint.blue()));
        }
    }
}

} // namespace quorvel::test
