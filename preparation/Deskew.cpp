#include "preparation/Deskew.h"

#include "preparation/ScanGray.h"

#include <QPainter>
#include <algorithm>
#include <array>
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
    const std::vector<InkPoint>& points, double degrees, int width, int height, std::vector<float>& rows)
{
    const float slope = float(std::tan(degrees * std::numbers::pi / 180.0));
    const float offset = std::abs(slope) * float(width) + 2;
    const std::size_t length = std::size_t(float(height) + 2 * offset + 4);
    // Four profiles, taken in turn: neighbouring points fall into the same
    // rows, and one profile would make each addition wait for the last.
    constexpr std::size_t kLanes = 4;
    rows.assign(length * kLanes, 0.0f);
    std::size_t lane = 0;
    for (const InkPoint& point : points) {
        const float at = point.y - point.x * slope + offset;
        const auto row = std::size_t(at);
        const float share = at - float(row);
        float* profile = rows.data() + lane * length;
        profile[row] += (1.0f - share) * point.weight;
        profile[row + 1] += share * point.weight;
        lane = (lane + 1) % kLanes;
    }
    double sharpness = 0;
    double previous = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const double value = double(rows[i]) + rows[length + i] + rows[2 * length + i] + rows[3 * length + i];
        if (i > 0)
            sharpness += (value - previous) * (value - previous);
        previous = value;
    }
    return sharpness;
}

} // namespace

double detectSkew(const QImage& page)
{
    const ScanGray gray = scanGray(page, kPageScanSide);
    return detectSkew(gray, pageInk(gray));
}

double detectSkew(const ScanGray& gray, const std::vector<std::uint8_t>& ink)
{
    // Ink, and the fainter pixels about it, but not a border's: counted
    // first, so that each one's chance of being kept is known as they are
    // taken.
    const auto taken = [&](int x, int y) {
        const int distance = std::abs(gray.at(x, y) - gray.paper);
        return distance > gray.inkDelta / 3
            && !(gray.isInk(x, y) && !ink[std::size_t(y) * std::size_t(gray.width) + std::size_t(x)]);
    };
    std::size_t count = 0;
    for (int y = 0; y < gray.height; ++y) {
        for (int x = 0; x < gray.width; ++x)
            count += taken(x, y) ? 1 : 0;
    }
    if (count < 64)
        return 0;
    // Every few points of a dense page tell the same: the coarse search takes
    // fewer than the fine one. They are drawn at random (with a fixed seed, so
    // a page always gives the same angle): a regular stride would lay them on
    // a grid whose own lines stand out at some angle.
    constexpr std::size_t kCoarsePoints = 12000, kFinePoints = 120000;
    const auto chance = [count](std::size_t most) {
        return count <= most ? 0xFFFFFFFFu : std::uint32_t(double(most) / double(count) * 4294967295.0);
    };
    const std::uint32_t fewChance = chance(kCoarsePoints), fineChance = chance(kFinePoints);
    std::uint32_t state = 2463534242u;
    const auto draw = [&state] {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5; // xorshift32
        return state;
    };
    std::vector<InkPoint> points, few;
    points.reserve(std::min(count, kFinePoints + kFinePoints / 8));
    few.reserve(std::min(count, kCoarsePoints + kCoarsePoints / 8));
    for (int y = 0; y < gray.height; ++y) {
        for (int x = 0; x < gray.width; ++x) {
            if (!taken(x, y))
                continue;
            const InkPoint point { float(x), float(y), float(std::abs(gray.at(x, y) - gray.paper)) / 255.0f };
            if (draw() <= fineChance)
                points.push_back(point);
            if (draw() <= fewChance)
                few.push_back(point);
        }
    }
    std::vector<float> rows;
    const auto score = [&](double degrees, const std::vector<InkPoint>& taken) {
        return profileSharpness(taken, degrees, gray.width, gray.height, rows);
    };

    // Whole degrees over the range (a text line's peak is about a degree
    // wide on this copy, so the nearest whole degree lies on it), then finer
    // steps around the best.
    double best = 0;
    double bestScore = score(0, few);
    std::vector<double> coarse;
    for (double degrees = -kMaxSkew; degrees <= kMaxSkew + 1e-9; degrees += 1.0) {
        coarse.push_back(score(degrees, few));
        if (coarse.back() > bestScore)
            bestScore = coarse.back(), best = degrees;
    }
    // Without text lines no angle stands out from the others.
    std::vector<double> sorted = coarse;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
    if (bestScore < 1.25 * sorted[sorted.size() / 2])
        return 0;
    // Halves and quarters of a degree about the coarse best, on the few
    // points; then tenths about the best quarter on all of them, and the
    // peak of the parabola through the best tenth and its neighbours: as
    // fine as fiftieths, at a third of their cost.
    for (const double step : { 0.5, 0.25 }) {
        const double centre = best;
        for (const double near : { centre - step, centre + step }) {
            const double clamped = std::clamp(near, -kMaxSkew, kMaxSkew);
            if (const double value = score(clamped, few); value > bestScore)
                bestScore = value, best = clamped;
        }
    }
    constexpr double kStep = 0.1;
    constexpr int kReach = 3;
    std::array<double, 2 * kReach + 1> fine {};
    const double centre = best;
    int bestAt = kReach;
    for (int i = 0; i <= 2 * kReach; ++i) {
        fine[std::size_t(i)] = score(std::clamp(centre + (i - kReach) * kStep, -kMaxSkew, kMaxSkew), points);
        if (fine[std::size_t(i)] > fine[std::size_t(bestAt)])
            bestAt = i;
    }
    best = std::clamp(centre + (bestAt - kReach) * kStep, -kMaxSkew, kMaxSkew);
    if (bestAt > 0 && bestAt < 2 * kReach) {
        const double before = fine[std::size_t(bestAt - 1)], at = fine[std::size_t(bestAt)],
                     after = fine[std::size_t(bestAt + 1)];
        const double curve = before - 2 * at + after;
        if (curve < 0)
            best
                = std::clamp(best + std::clamp(0.5 * (before - after) / curve, -0.5, 0.5) * kStep, -kMaxSkew, kMaxSkew);
    }
    return std::abs(best) < 0.1 ? 0.0 : best;
}

QSize straightenedSize(QSize size, double degrees)
{
    const double radians = degrees * std::numbers::pi / 180.0;
    const double c = std::abs(std::cos(radians)), s = std::abs(std::sin(radians));
    const int width = int(std::ceil(size.width() * c + size.height() * s - 1e-6));
    const int height = int(std::ceil(size.width() * s + size.height() * c - 1e-6));
    return QSize(std::max(1, width), std::max(1, height));
}

QTransform straighteningTransform(QSize size, double degrees)
{
    const QSize canvas = straightenedSize(size, degrees);
    return QTransform()
        .translate(canvas.width() / 2.0, canvas.height() / 2.0)
        .rotate(-degrees)
        .translate(-size.width() / 2.0, -size.height() / 2.0);
}

QImage straightenedPart(const QImage& page, double degrees, const QRect& part, int margin, QRgb paper)
{
    QImage result(part.size() + QSize(2 * margin, 2 * margin),
        page.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (result.isNull())
        throw std::bad_alloc();
    result.fill(paper);
    QPainter painter(&result);
    if (degrees == 0) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(margin, margin), page, part);
    } else {
        // Only the part's pixels are drawn: the rest of the canvas lies outside.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipRect(QRect(QPoint(margin, margin), part.size()));
        painter.setTransform(straighteningTransform(page.size(), degrees)
            * QTransform::fromTranslate(margin - part.x(), margin - part.y()));
        painter.drawImage(0, 0, page);
    }
    painter.end();
    return result;
}

QImage straighten(const QImage& page, double degrees, QRgb paper)
{
    if (degrees == 0 || page.isNull())
        return page;
    return straightenedPart(page, degrees, QRect(QPoint(0, 0), straightenedSize(page.size(), degrees)), 0, paper);
}

} // namespace quorvel
