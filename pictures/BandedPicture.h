// Builds a decoded picture from its rows, given top to bottom, scaling them
// straight to the size the picture is drawn at: only a band of source rows is
// held, so a picture whose header declares a huge raster costs memory in
// proportion to its drawn size. Decoders use it when bandedSize() says so.
// Rows that repeat (no data) cost one row a run, so a few bytes declaring a
// tall picture cost in proportion to their data and the drawn size.
#pragma once

#include "pictures/Decoder.h"
#include "pictures/Resample.h"

#include <QImage>
#include <QSize>
#include <memory>

namespace quorvel {

class BandedPicture {
public:
    // Rows of `size.width()` pixels in `format` (RGB32, ARGB32 or
    // ARGB32_Premultiplied), the format a whole decode would have produced.
    BandedPicture(QSize size, QSize drawn, QImage::Format format);

    // Bytes it holds, for reserveMemory.
    static std::uint64_t memoryFor(QSize size, QSize drawn);

    void addRow(const QRgb* row) { addRows(row, 1); }
    // The same row `count` times at the cost of one: the rows of a picture
    // whose data ended early, the empty canvas around a frame.
    void addRows(const QRgb* row, int count);
    // True when the remaining rows can no longer change the picture.
    bool complete() const { return resampler_.complete(); }
    // The picture at its drawn size, reporting `size` as its own; drawn at
    // that size it gives exactly the pixels of the whole picture scaled.
    // Fails when its memory could not be had or rows are missing.
    DecodeResult finish();

private:
    QSize size_;
    QImage::Format format_;
    RowResampler resampler_;
};

} // namespace quorvel
