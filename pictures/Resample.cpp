// Separable Lanczos-3 resampling of 32-bit pixels, four channels at a time.
// On reduction the filter is stretched by the reduction factor so every
// source pixel contributes (no aliasing); on enlargement it interpolates with
// support 3. Both passes read and write whole rows of contiguous memory.
#include "pictures/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel {

namespace {

constexpr double kLanczosLobes = 3.0;

// Four channels of one pixel (B, G, R, A in memory) as one SIMD register.
using Pixel = float __attribute__((vector_size(16)));
using PixelBytes = std::uint8_t __attribute__((vector_size(4)));

double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

double lanczos3(double x)
{
    if (x <= -kLanczosLobes || x >= kLanczosLobes)
        return 0.0;
    return sinc(x) * sinc(x / kLanczosLobes);
}

// For every output position along one axis: the first source index and the
// weights of the source pixels it mixes, summing to 1.
struct AxisWeights {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights; // `stride` per output position
    int stride = 0;
};

AxisWeights computeWeights(int sourceSize, int targetSize)
{
    const double scale = double(sourceSize) / targetSize;
    const double filterScale = std::max(scale, 1.0);
    const double support = kLanczosLobes * filterScale;

    AxisWeights axis;
    axis.stride = int(std::ceil(support)) * 2 + 1;
    axis.first.resize(std::size_t(targetSize));
    axis.count.resize(std::size_t(targetSize));
    axis.weights.assign(std::size_t(targetSize) * std::size_t(axis.stride), 0.0f);
    std::vector<double> exact(std::size_t(axis.stride));

    for (int out = 0; out < targetSize; ++out) {
        const double center = (out + 0.5) * scale;
        const int first = std::min(std::max(0, int(center - support + 0.5)), sourceSize - 1);
        const int last = std::min(sourceSize, int(center + support + 0.5));
        const int count = std::min(std::max(last - first, 1), axis.stride);
        double total = 0.0;
        for (int k = 0; k < count; ++k) {
            exact[std::size_t(k)] = lanczos3((first + k - center + 0.5) / filterScale);
            total += exact[std::size_t(k)];
        }
        float* weights = &axis.weights[std::size_t(out) * std::size_t(axis.stride)];
        for (int k = 0; k < count; ++k)
            weights[k] = total == 0.0 ? (k == 0 ? 1.0f : 0.0f) : float(exact[std::size_t(k)] / total);
        axis.first[std::size_t(out)] = first;
        axis.count[std::size_t(out)] = count;
    }
    return axis;
}

inline Pixel loadPixel(const std::uint8_t* bytes)
{
#if defined(__SSE2__)
    // Widening by unpacking: compilers turn the generic conversion below
    // into four scalar conversions.
    std::int32_t raw;
    std::memcpy(&raw, bytes, sizeof raw);
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(raw), zero);
    return Pixel(_mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero)));
#else
    PixelBytes raw;
    std::memcpy(&raw, bytes, sizeof raw);
    return __builtin_convertvector(raw, Pixel);
#endif
}

// Rounds and clamps; premultiplied colours never exceed their alpha (the
// filter's negative lobes can overshoot).
inline void storePixel(std::uint8_t* out, Pixel value, bool premultiplied)
{
#if defined(__SSE2__)
    const __m128i words = _mm_packs_epi32(_mm_cvtps_epi32(__m128(value)), _mm_setzero_si128());
    __m128i bytes = _mm_packus_epi16(words, words); // saturates to 0..255
    if (premultiplied)
        bytes = _mm_min_epu8(bytes, _mm_set1_epi8(char(_mm_cvtsi128_si32(bytes) >> 24)));
    else
        bytes = _mm_or_si128(bytes, _mm_cvtsi32_si128(std::int32_t(0xff000000u)));
    const std::int32_t pixel = _mm_cvtsi128_si32(bytes);
    std::memcpy(out, &pixel, sizeof pixel);
#else
    const auto clampToByte = [](float v) {
        v += 0.5f;
        return std::uint8_t(v <= 0.0f ? 0.0f : (v >= 255.0f ? 255.0f : v));
    };
    const std::uint8_t alpha = premultiplied ? clampToByte(value[3]) : 255;
    for (int c = 0; c < 3; ++c)
        out[c] = std::min(clampToByte(value[c]), alpha);
    out[3] = alpha;
#endif
}

// The weighted sum of `count` pixels, in two chains for the pipeline.
inline Pixel weightedSum(const Pixel* pixels, const float* weights, int count)
{
    Pixel even = { 0, 0, 0, 0 };
    Pixel odd = { 0, 0, 0, 0 };
    int k = 0;
    for (; k + 1 < count; k += 2) {
        even += pixels[k] * weights[k];
        odd += pixels[k + 1] * weights[k + 1];
    }
    if (k < count)
        even += pixels[k] * weights[k];
    return even + odd;
}

void resampleRows(const QImage& source, QImage& target, const AxisWeights& axis, bool premultiplied)
{
    const int width = target.width();
    // Each source pixel feeds several outputs: widen the row once.
    std::vector<Pixel> row(std::size_t(source.width()));
    for (int y = 0; y < target.height(); ++y) {
        const std::uint8_t* in = source.constScanLine(y);
        for (std::size_t x = 0; x < row.size(); ++x)
            row[x] = loadPixel(in + 4 * x);
        std::uint8_t* out = target.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const float* weights = &axis.weights[std::size_t(x) * std::size_t(axis.stride)];
            const Pixel* pixel = &row[std::size_t(axis.first[std::size_t(x)])];
            storePixel(
                out + std::size_t(x) * 4, weightedSum(pixel, weights, axis.count[std::size_t(x)]), premultiplied);
        }
    }
}

void resampleColumns(const QImage& source, QImage& target, const AxisWeights& axis, bool premultiplied)
{
    const std::size_t width = std::size_t(target.width());
    std::vector<Pixel> sums(width);
    for (int y = 0; y < target.height(); ++y) {
        std::fill(sums.begin(), sums.end(), Pixel { 0, 0, 0, 0 });
        const float* weights = &axis.weights[std::size_t(y) * std::size_t(axis.stride)];
        const int first = axis.first[std::size_t(y)];
        const int count = axis.count[std::size_t(y)];
        for (int k = 0; k < count; ++k) {
            const std::uint8_t* in = source.constScanLine(first + k);
            const float w = weights[k];
            Pixel* sum = sums.data();
            for (std::size_t x = 0; x < width; ++x)
                sum[x] += loadPixel(in + 4 * x) * w;
        }
        std::uint8_t* out = target.scanLine(y);
        for (std::size_t x = 0; x < width; ++x)
            storePixel(out + 4 * x, sums[x], premultiplied);
    }
}

QImage scaledRows(const QImage& source, int width, bool premultiplied)
{
    QImage result(width, source.height(), source.format());
    if (!result.isNull())
        resampleRows(source, result, computeWeights(source.width(), width), premultiplied);
    return result;
}

QImage scaledColumns(const QImage& source, int height, bool premultiplied)
{
    QImage result(source.width(), height, source.format());
    if (!result.isNull())
        resampleColumns(source, result, computeWeights(source.height(), height), premultiplied);
    return result;
}

// Box factor ahead of the filter on one axis: huge reductions first average
// blocks of whole pixels (each pixel read once), leaving Lanczos a reduction
// of 8 to 16. Its widened support reads every pixel six times per pass.
int boxFactor(int sourceSize, int targetSize)
{
    return std::max(1, sourceSize / targetSize / 8);
}

// Sums of the four channels of several pixels.
using PixelSums = std::uint32_t __attribute__((vector_size(16)));

inline PixelSums widenPixel(const std::uint8_t* bytes)
{
#if defined(__SSE2__)
    std::int32_t raw;
    std::memcpy(&raw, bytes, sizeof raw);
    const __m128i zero = _mm_setzero_si128();
    return PixelSums(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(raw), zero), zero));
#else
    PixelBytes raw;
    std::memcpy(&raw, bytes, sizeof raw);
    return __builtin_convertvector(raw, PixelSums);
#endif
}

// Averages blocks of factorX x factorY pixels; the blocks at the right and
// bottom edges may be partial. Block sums stay below 2^32 as long as a block
// holds at most 2^24 pixels.
QImage boxReduced(const QImage& source, int factorX, int factorY)
{
    const int width = (source.width() + factorX - 1) / factorX;
    const int height = (source.height() + factorY - 1) / factorY;
    QImage result(width, height, source.format());
    if (result.isNull())
        return result;
    std::vector<PixelSums> columnSums(std::size_t(source.width()));
    for (int y = 0; y < height; ++y) {
        std::fill(columnSums.begin(), columnSums.end(), PixelSums { 0, 0, 0, 0 });
        const int firstRow = y * factorY;
        const int rows = std::min(factorY, source.height() - firstRow);
        for (int r = 0; r < rows; ++r) {
            const std::uint8_t* in = source.constScanLine(firstRow + r);
            PixelSums* sums = columnSums.data();
            for (std::size_t x = 0; x < columnSums.size(); ++x)
                sums[x] += widenPixel(in + 4 * x);
        }
        std::uint8_t* out = result.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int firstColumn = x * factorX;
            const int columns = std::min(factorX, source.width() - firstColumn);
            const PixelSums* sums = &columnSums[std::size_t(firstColumn)];
            PixelSums block = { 0, 0, 0, 0 };
            for (int k = 0; k < columns; ++k)
                block += sums[k];
            const std::uint32_t count = std::uint32_t(columns) * std::uint32_t(rows);
            for (int c = 0; c < 4; ++c)
                out[std::size_t(x) * 4 + std::size_t(c)] = std::uint8_t((block[c] + count / 2) / count);
        }
    }
    return result;
}

// Rough cost of one pass: output pixels times filter taps.
double passCost(std::int64_t outputPixels, int sourceSize, int targetSize)
{
    const double taps = 2.0 * kLanczosLobes * std::max(1.0, double(sourceSize) / targetSize);
    return double(outputPixels) * taps;
}

} // namespace

QImage resampleImage(const QImage& source, QSize target)
{
    const bool premultiplied = source.hasAlphaChannel();
    const QImage pixels
        = source.convertToFormat(premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (pixels.isNull() || target.isEmpty() || pixels.size() == target)
        return pixels;

    QImage result = pixels;
    const int factorX = boxFactor(pixels.width(), target.width());
    const int factorY = std::min(boxFactor(pixels.height(), target.height()), (1 << 24) / factorX);
    if (factorX > 1 || factorY > 1)
        result = boxReduced(pixels, factorX, factorY);
    if (result.isNull() || result.size() == target)
        return result;

    const int sw = result.width();
    const int sh = result.height();
    const int tw = target.width();
    const int th = target.height();
    const bool rowsFirstCheaper = passCost(std::int64_t(tw) * sh, sw, tw) + passCost(std::int64_t(tw) * th, sh, th)
        <= passCost(std::int64_t(sw) * th, sh, th) + passCost(std::int64_t(tw) * th, sw, tw);

    if (rowsFirstCheaper) {
        if (tw != sw)
            result = scaledRows(result, tw, premultiplied);
        if (th != sh && !result.isNull())
            result = scaledColumns(result, th, premultiplied);
    } else {
        if (th != sh)
            result = scaledColumns(result, th, premultiplied);
        if (tw != sw && !result.isNull())
            result = scaledRows(result, tw, premultiplied);
    }
    return result;
}

} // namespace quorvel
