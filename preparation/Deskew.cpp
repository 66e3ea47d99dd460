#include "preparation/Deskew.h"

#include "preparation/ScanGray.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace quorvel {

namespace {

struct InkPoint {
    float x;
    float y;
    float weight; // how far from the paper's level: a reduced copy's grey edges of letters count a little
};

// How sharply the ink falls into rows when sheared by `degrees`: the sum of
// squared differences between neighbouring rows of the projection profile.
// Each point is shared between its two nearest rows, so the score changes
// smoothly with the angle.
double profileSharpness(
    const std::vector<InkPoint>& points, double degrees, int width, int height, std::vector<double>& rows)
{
    const double slope = std::tan(degrees * std::numbers::pi / 180.0);
    const double offset = std::abs(slope) * width + 2;
    rows.assign(std::size_t(height + 2 * offset + 4), 0.0);
    for (const InkPoint& point : points) {
        const double at = point.y - point.x * slope + offset;
        const int row = int(at);
        const double share = at - row;
        rows[std::size_t(row)] += (1.0 - share) * point.weight;
        rows[std::size_t(row) + 1] += share * point.weight;
    }
    double sharpness = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const double step = rows[i] - rows[i - 1];
        sharpness += step * step;
    }
    return sharpness;
}

} // namespace

double detectSkew(const QImage& page)
{
    // Finer than the other detections: a tenth of a degree moves a line's end
    // by under two pixels of this copy.
    const ScanGray gray = scanGray(page, kDetectionSide * 3 / 2);
    const std::vector<std::uint8_t> ink = pageInk(gray);
    // Ink, and the fainter pixels about it, but not a border's.
    std::vector<InkPoint> points;
    for (int y = 0; y < gray.height; ++y) {
        for (int x = 0; x < gray.width; ++x) {
            const int distance = std::abs(gray.at(x, y) - gray.paper);
            const bool border = gray.isInk(x, y) && !ink[std::size_t(y) * std::size_t(gray.width) + std::size_t(x)];
            if (distance > gray.inkDelta / 3 && !border)
                points.push_back({ float(x), float(y), float(distance) / 255.0f });
        }
    }
    if (points.size() < 64)
        return 0;
    // Every few points of a dense page tell the same: the coarse search takes
    // fewer than the fine one.
    const auto thinned = [](const std::vector<InkPoint>& all, std::size_t most) {
        const std::size_t step = (all.size() + most - 1) / most;
        std::vector<InkPoint> kept;
        kept.reserve(all.size() / step + 1);
        for (std::size_t i = 0; i < all.size(); i += step)
            kept.push_back(all[i]);
        return kept;
    };
    const std::vector<InkPoint> few = thinned(points, 25000);
    points = thinned(points, 120000);
    std::vector<double> rows;
    const auto score = [&](double degrees, const std::vector<InkPoint>& taken) {
        return profileSharpness(taken, degrees, gray.width, gray.height, rows);
    };

    // Coarse steps over the whole range, then finer ones around the best.
    double best = 0;
    double bestScore = score(0, few);
    std::vector<double> coarse;
    for (double degrees = -kMaxSkew; degrees <= kMaxSkew + 1e-9; degrees += 0.5) {
        coarse.push_back(score(degrees, few));
        if (coarse.back() > bestScore)
            bestScore = coarse.back(), best = degrees;
    }
    // Without text lines no angle stands out from the others.
    std::vector<double> sorted = coarse;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
    if (bestScore < 1.25 * sorted[sorted.size() / 2])
        return 0;
    bestScore = score(best, points);
    for (const double step : { 0.1, 0.02 }) {
        const double centre = best;
        for (double degrees = centre - 4 * step; degrees <= centre + 4 * step + 1e-9; degrees += step) {
            const double clamped = std::clamp(degrees, -kMaxSkew, kMaxSkew);
            const double value = score(clamped, points);
            if (value > bestScore)
                bestScore = value, best = clamped;
        }
    }
    return std::abs(best) < 0.1 ? 0.0 : best;
}

QImage straighten(const QImage& page, double degrees, QRgb paper)
{
    if (degrees == 0 || page.isNull())
        return page;
    const double radians = degrees * std::numbers::pi / 180.0;
    const double c = std::abs(std::cos(radians)), s = std::abs(std::sin(radians));
    const int width = int(std::ceil(page.width() * c + page.height() * s - 1e-6));
    const int height = int(std::ceil(page.width() * s + page.height() * c - 1e-6));
    QImage turned(std::max(1, width), std::max(1, height),
        page.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (turned.isNull())
        throw std::bad_alloc();
    turned.fill(paper);
    QPainter painter(&turned);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(turned.width() / 2.0, turned.height() / 2.0);
    painter.rotate(-degrees);
    painter.translate(-page.width() / 2.0, -page.height() / 2.0);
    painter.drawImage(0, 0, page);
    painter.end();
    return turned;
}

} // namespace quorvel
