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

// One output row of the horizontal pass; `row` is scratch for the widened
// source pixels (each feeds several outputs).
void resampleRow(const std::uint8_t* in, int sourceWidth, std::uint8_t* out, const AxisWeights& axis, int width,
    std::vector<Pixel>& row, bool premultiplied)
{
    row.resize(std::size_t(sourceWidth));
    for (std::size_t x = 0; x < row.size(); ++x)
        row[x] = loadPixel(in + 4 * x);
    for (int x = 0; x < width; ++x) {
        const float* weights = &axis.weights[std::size_t(x) * std::size_t(axis.stride)];
        const Pixel* pixel = &row[std::size_t(axis.first[std::size_t(x)])];
        storePixel(out + std::size_t(x) * 4, weightedSum(pixel, weights, axis.count[std::size_t(x)]), premultiplied);
    }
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

// Rough cost of one pass: output pixels times filter taps.
double passCost(std::int64_t outputPixels, int sourceSize, int targetSize)
{
    const double taps = 2.0 * kLanczosLobes * std::max(1.0, double(sourceSize) / targetSize);
    return double(outputPixels) * taps;
}

} // namespace

struct RowResampler::Pass {
    AxisWeights weights;
    int sourceSize = 0;
    int targetSize = 0;
};

RowResampler::RowResampler(QSize source, QSize target, bool premultiplied)
    : source_(source)
    , target_(target)
    , premultiplied_(premultiplied)
{
    result_ = QImage(target, premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (result_.isNull() || source.isEmpty())
        return;
    factorX_ = boxFactor(source.width(), target.width());
    factorY_ = std::min(boxFactor(source.height(), target.height()), (1 << 24) / factorX_);
    const int sw = (source.width() + factorX_ - 1) / factorX_;
    const int sh = (source.height() + factorY_ - 1) / factorY_;
    const int tw = target.width();
    const int th = target.height();
    rowsFirst_ = passCost(std::int64_t(tw) * sh, sw, tw) + passCost(std::int64_t(tw) * th, sh, th)
        <= passCost(std::int64_t(sw) * th, sh, th) + passCost(std::int64_t(tw) * th, sw, tw);
    boxedWidth_ = sw;
    if (factorX_ > 1 || factorY_ > 1)
        columnSums_.resize(std::size_t(source.width()));
    if (tw != sw)
        horizontal_ = std::make_unique<Pass>(Pass { computeWeights(sw, tw), sw, tw });
    if (th != sh) {
        vertical_ = std::make_unique<Pass>(Pass { computeWeights(sh, th), sh, th });
        windowWidth_ = rowsFirst_ ? tw : sw;
        window_.resize(std::size_t(vertical_->weights.stride) * std::size_t(windowWidth_) * 4);
        sums_.resize(std::size_t(windowWidth_));
    }
    boxedRow_.resize(std::size_t(sw) * 4);
    scaledRow_.resize(std::size_t(tw) * 4);
    verticalRow_.resize(std::size_t(windowWidth_) * 4);
}

RowResampler::~RowResampler() = default;

std::uint64_t RowResampler::memoryFor(QSize source, QSize target)
{
    const std::uint64_t sourceWidth = std::uint64_t(std::max(source.width(), 0));
    const std::uint64_t width = std::uint64_t(std::max({ source.width(), target.width(), 1 }));
    const double reduction = std::max(1.0, double(source.height()) / std::max(target.height(), 1));
    // Box sums and widened pixels, a window of at most 16 x 6 + 3 rows of
    // 4 bytes (the box stage leaves a reduction of at most 16), the
    // stage rows and the result.
    const std::uint64_t windowRows = std::uint64_t(std::ceil(kLanczosLobes * std::min(reduction, 16.0))) * 2 + 3;
    return sourceWidth * 32 + width * 4 * (windowRows + 4) + width * 16
        + std::uint64_t(std::max(target.width(), 0)) * std::uint64_t(std::max(target.height(), 0)) * 4;
}

void RowResampler::addRows(const std::uint8_t* pixels, int count)
{
    count = std::min(count, source_.height() - rowsIn_);
    if (result_.isNull() || count <= 0)
        return;
    if (columnSums_.empty()) {
        rowsIn_ += count;
        boxedRows(pixels, count);
        return;
    }
    // The rows that close the box begun, then whole boxes of this one row
    // (one boxed row, repeated), then the start of the next box.
    if (boxRows_ > 0) {
        const int closing = std::min(count, factorY_ - boxRows_);
        addToColumnSums(pixels, closing);
        count -= closing;
        if (boxRows_ == factorY_ || rowsIn_ == source_.height())
            boxColumnSums(1);
    }
    if (const int wholeBoxes = count / factorY_; wholeBoxes > 0) {
        addToColumnSums(pixels, factorY_);
        rowsIn_ += (wholeBoxes - 1) * factorY_;
        count -= wholeBoxes * factorY_;
        boxColumnSums(wholeBoxes);
    }
    if (count > 0) {
        addToColumnSums(pixels, count);
        if (rowsIn_ == source_.height())
            boxColumnSums(1); // the bottom box may be partial
    }
}

void RowResampler::addToColumnSums(const std::uint8_t* pixels, int count)
{
    PixelSums* sums = columnSums_.data();
    if (count == 1) {
        for (std::size_t x = 0; x < columnSums_.size(); ++x)
            sums[x] += widenPixel(pixels + 4 * x);
    } else {
        const std::uint32_t k = std::uint32_t(count);
        const PixelSums times = { k, k, k, k };
        for (std::size_t x = 0; x < columnSums_.size(); ++x)
            sums[x] += widenPixel(pixels + 4 * x) * times;
    }
    boxRows_ += count;
    rowsIn_ += count;
}

void RowResampler::boxColumnSums(int repeat)
{
    // The average of each block of whole pixels; the blocks at the right
    // and bottom edges may be partial. Block sums stay below 2^32 as long
    // as a block holds at most 2^24 pixels.
    const PixelSums* sums = columnSums_.data();
    std::uint8_t* out = boxedRow_.data();
    for (int x = 0; x < boxedWidth_; ++x) {
        const int firstColumn = x * factorX_;
        const int columns = std::min(factorX_, source_.width() - firstColumn);
        PixelSums block = { 0, 0, 0, 0 };
        for (int k = 0; k < columns; ++k)
            block += sums[firstColumn + k];
        const std::uint32_t count = std::uint32_t(columns) * std::uint32_t(boxRows_);
        for (int c = 0; c < 4; ++c)
            out[std::size_t(x) * 4 + std::size_t(c)] = std::uint8_t((block[c] + count / 2) / count);
    }
    std::fill(columnSums_.begin(), columnSums_.end(), PixelSums { 0, 0, 0, 0 });
    boxRows_ = 0;
    boxedRows(boxedRow_.data(), repeat);
}

void RowResampler::boxedRows(const std::uint8_t* pixels, int count)
{
    if (rowsFirst_ && horizontal_) {
        resampleRow(pixels, horizontal_->sourceSize, scaledRow_.data(), horizontal_->weights, target_.width(), widened_,
            premultiplied_);
        verticalRows(scaledRow_.data(), count);
    } else {
        verticalRows(pixels, count);
    }
}

void RowResampler::verticalRows(const std::uint8_t* pixels, int count)
{
    if (!vertical_) {
        for (int i = 0; i < count && resultRows_ < target_.height(); ++i)
            outputRow(pixels);
        return;
    }
    // A window of the last `stride` rows: every output row reads at most
    // that many consecutive rows, and the rows it reads only move down.
    // Once `stride` copies are in, the window holds only this row, so the
    // further copies just move the count on.
    const int stride = vertical_->weights.stride;
    const std::size_t rowBytes = std::size_t(windowWidth_) * 4;
    const int copies = std::min(count, stride);
    for (int i = 0; i < copies; ++i) {
        std::memcpy(&window_[std::size_t(windowRows_ % stride) * rowBytes], pixels, rowBytes);
        ++windowRows_;
        emitVerticalRows();
    }
    if (count > copies) {
        windowRows_ += count - copies;
        emitVerticalRows();
    }
}

void RowResampler::emitVerticalRows()
{
    const AxisWeights& axis = vertical_->weights;
    const std::size_t rowBytes = std::size_t(windowWidth_) * 4;
    while (verticalOut_ < vertical_->targetSize) {
        const std::size_t y = std::size_t(verticalOut_);
        const int first = axis.first[y];
        const int count = axis.count[y];
        if (first + count > windowRows_)
            return;
        std::fill(sums_.begin(), sums_.end(), Pixel { 0, 0, 0, 0 });
        const float* weights = &axis.weights[y * std::size_t(axis.stride)];
        for (int k = 0; k < count; ++k) {
            const std::uint8_t* in = &window_[std::size_t((first + k) % axis.stride) * rowBytes];
            const float w = weights[k];
            Pixel* sum = sums_.data();
            for (std::size_t x = 0; x < sums_.size(); ++x)
                sum[x] += loadPixel(in + 4 * x) * w;
        }
        std::uint8_t* out = verticalRow_.data();
        for (std::size_t x = 0; x < sums_.size(); ++x)
            storePixel(out + 4 * x, sums_[x], premultiplied_);
        ++verticalOut_;
        outputRow(out);
    }
}

void RowResampler::outputRow(const std::uint8_t* pixels)
{
    if (resultRows_ >= target_.height())
        return;
    std::uint8_t* out = result_.scanLine(resultRows_++);
    if (!rowsFirst_ && horizontal_)
        resampleRow(
            pixels, horizontal_->sourceSize, out, horizontal_->weights, target_.width(), widened_, premultiplied_);
    else
        std::memcpy(out, pixels, std::size_t(target_.width()) * 4);
}

QImage RowResampler::result()
{
    if (resultRows_ < target_.height())
        return {};
    return std::move(result_);
}

QImage resampleImage(const QImage& source, QSize target)
{
    const bool premultiplied = source.hasAlphaChannel();
    const QImage pixels
        = source.convertToFormat(premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (pixels.isNull() || target.isEmpty() || pixels.size() == target)
        return pixels;
    RowResampler resampler(pixels.size(), target, premultiplied);
    for (int y = 0; y < pixels.height(); ++y)
        resampler.addRow(pixels.constScanLine(y));
    return resampler.result();
}

} // namespace quorvel
