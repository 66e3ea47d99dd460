// High-quality picture scaling: a separable Lanczos-3 filter whose support
// widens with the reduction, as ImageMagick's and Pillow's resize do. Qt's
// SmoothTransformation averages boxes and aliases visibly.
#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <memory>
#include <vector>

namespace quorvel {

// Scales `source` to `target` (both sides >= 1). The result is ARGB32
// premultiplied when the source has alpha, else RGB32.
QImage resampleImage(const QImage& source, QSize target);

// The same scaling fed one source row at a time, top to bottom, holding only
// a window of rows: a picture far larger than its target never needs to be
// whole in memory. resampleImage runs through it, so both give the same
// pixels.
class RowResampler {
public:
    // Rows are source.width() pixels, ARGB32 premultiplied when
    // `premultiplied`, else RGB32; `target` has both sides >= 1.
    RowResampler(QSize source, QSize target, bool premultiplied);
    ~RowResampler();
    RowResampler(const RowResampler&) = delete;
    RowResampler& operator=(const RowResampler&) = delete;

    // Bytes a resampler for these sizes holds, the result included.
    static std::uint64_t memoryFor(QSize source, QSize target);

    void addRow(const std::uint8_t* pixels) { addRows(pixels, 1); }
    // The same row `count` times, as many addRow calls give, at the cost of a
    // few rows: rows that carry no data (the rest of a picture whose data
    // ended early, the canvas around a frame) cost nothing each.
    void addRows(const std::uint8_t* pixels, int count);
    // True once every row of the result is out: no further source row can
    // change it, so a decoder may stop.
    bool complete() const { return resultRows_ >= target_.height(); }
    // The scaled picture once every source row is in; null before, or when
    // its memory could not be had.
    QImage result();

private:
    struct Pass;
    void addToColumnSums(const std::uint8_t* pixels, int count);
    void boxColumnSums(int repeat);
    void boxedRows(const std::uint8_t* pixels, int count);
    void verticalRows(const std::uint8_t* pixels, int count);
    void emitVerticalRows();
    void outputRow(const std::uint8_t* pixels);

    using PixelSums = std::uint32_t __attribute__((vector_size(16)));
    using Pixel = float __attribute__((vector_size(16)));

    QSize source_;
    QSize target_;
    bool premultiplied_;
    int factorX_ = 1;
    int factorY_ = 1;
    int boxedWidth_ = 0;
    bool rowsFirst_ = true;
    std::unique_ptr<Pass> horizontal_; // absent when the width stays
    std::unique_ptr<Pass> vertical_; // absent when the height stays
    std::vector<PixelSums> columnSums_; // box sums of the rows so far; empty: no box stage
    int boxRows_ = 0;
    int rowsIn_ = 0;
    std::vector<std::uint8_t> window_; // ring of the vertical pass's input rows
    int windowWidth_ = 0;
    int windowRows_ = 0;
    int verticalOut_ = 0;
    std::vector<Pixel> sums_;
    std::vector<Pixel> widened_;
    std::vector<std::uint8_t> boxedRow_, scaledRow_, verticalRow_;
    int resultRows_ = 0;
    QImage result_;
};

} // namespace quorvel
