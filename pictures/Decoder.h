// The one interface of every picture decoder: bytes in, a picture or one
// specific error message out. Decoders never throw and never sniff: the
// loader has already picked the format by the file's extension.
#pragma once

#include "core/CancelCheck.h"
#include "pictures/Picture.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace quorvel {

// Hard limits for decoded rasters, checked from the headers before anything
// is allocated.
constexpr int kMaxPictureSide = 65535;
constexpr std::uint64_t kMaxPictureBytes = std::uint64_t(1) << 30; // as 4-byte pixels

// Returns an empty string when a width x height raster of 4-byte pixels is
// within the limits, else the message to fail with.
QString checkRasterSize(std::int64_t width, std::int64_t height);

// The size a picture of the given nominal size is going to be drawn at, so a
// decoder can decode less (JPEG DCT scaling). Both sizes are upright (after
// the camera orientation is applied). Empty function: full size.
using DrawSizeFn = std::function<QSize(QSize nominal)>;

// Takes `bytes` of a memory budget that pictures decoded at the same time
// share, waiting while the others hold it. A decoder calls it once, before
// its large allocations. Empty function: no budget.
using ReserveFn = std::function<void(std::uint64_t bytes)>;

struct DecodeRequest {
    std::span<const std::uint8_t> bytes;
    DrawSizeFn drawSize;
    ReserveFn reserveMemory;
    // Asked between bands of rows; when it says so the decoder stops and
    // fails with cancelledMessage().
    CancelCheck cancelled;
};

// True when `row` starts a band of rows and the request's check says to stop.
inline bool cancelledAtRow(const DecodeRequest& request, std::int64_t row)
{
    return row % 64 == 0 && request.cancelled && request.cancelled();
}

void reserveMemory(const DecodeRequest& request, std::uint64_t bytes);

// Reserves `bytes` as reserveMemory does; the budget may keep the picture
// waiting, so true when the request's check then says to stop, before any
// of that memory is allocated.
bool cancelledAfterReserving(const DecodeRequest& request, std::uint64_t bytes);

// The size to scale a picture of `size` to while decoding it row by row (see
// BandedPicture): its draw size when that is smaller on a side. Empty: decode
// it whole.
QSize bandedSize(const DecodeRequest& request, QSize size);

struct DecodeResult {
    std::shared_ptr<const PictureData> picture; // set on success
    QString error; // set on failure

    bool ok() const { return picture != nullptr; }
    static DecodeResult success(std::shared_ptr<const PictureData> p) { return { std::move(p), {} }; }
    static DecodeResult failure(QString message) { return { nullptr, std::move(message) }; }
};

using DecodeFn = DecodeResult (*)(const DecodeRequest&);

DecodeResult decodeWmf(const DecodeRequest& request);
DecodeResult decodeEmf(const DecodeRequest& request);
DecodeResult decodeIco(const DecodeRequest& request);
DecodeResult decodeBmp(const DecodeRequest& request);
DecodeResult decodePng(const DecodeRequest& request);
DecodeResult decodeJpeg(const DecodeRequest& request);
DecodeResult decodeAni(const DecodeRequest& request);
DecodeResult decodeGif(const DecodeRequest& request);
DecodeResult decodeTiff(const DecodeRequest& request);
DecodeResult decodeWebp(const DecodeRequest& request);
// The first page of a PDF (pictures/PdfDocument.h).
DecodeResult decodePdf(const DecodeRequest& request);

} // namespace quorvel
