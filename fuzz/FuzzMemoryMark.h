// The picture fuzzers' mark on a picture's declared size. A few bytes may
// declare a raster of hundreds of megapixels, which the decoders accept and
// decode row by row at full cost (seconds each under the sanitizers); the
// fuzzers skip a picture whose declared source raster passes the mark, so
// they spend their time on the parsers. The mark, 1 megapixel, was measured:
// a picture at the mark decodes in about 40 ms under the sanitizers (the time
// of forty runs at 1000 per second), and it still spans 16 bands of 64 rows
// and is far larger than the sizes the targets draw at.
//
// The mark is seen where a decoder first tells its declared size: the draw
// size callback (every decoder that decodes in row bands) and the memory
// budget (the others, and each decoder's whole-picture path). Past the mark
// the request's cancel check says stop, so the decoder leaves at its first
// band of rows through its own clean-up; the decoders that release
// everything by destructors and take the budget outside the libraries'
// frames (BMP, GIF, TIFF, WebP) are left at once by an exception. ICO and ANI
// frames are decoded under their file's request, so the mark sees them too.
#pragma once

#include "pictures/Decoder.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

namespace quorvel::fuzz {

struct TooLargeForTheFuzzer { };

constexpr std::int64_t kMaxSourcePixels = 1 << 20;
// A budget request passes the mark when it is more than the mark's pixels
// at 4 bytes three times over: a decoder may hold the picture, a read buffer
// of the same size (TIFF in one strip) and a turned copy.
constexpr std::uint64_t kMaxReserved = std::uint64_t(kMaxSourcePixels) * 4 * 3;

inline bool throwsSafely(DecodeFn decode)
{
    return decode == &decodeBmp || decode == &decodeGif || decode == &decodeTiff || decode == &decodeWebp;
}

// Decodes with the mark; empty when the picture passed it. `drawSize` is the
// size the picture is drawn at (as DecodeRequest::drawSize).
inline std::optional<DecodeResult> decodeWithinMark(DecodeFn decode, DecodeRequest request)
{
    const auto past = std::make_shared<bool>(false);
    const bool throws = throwsSafely(decode);
    const auto mark = [past, throws] {
        *past = true;
        if (throws)
            throw TooLargeForTheFuzzer {};
    };
    request.drawSize = [mark, drawSize = std::move(request.drawSize)](QSize nominal) {
        if (std::int64_t(nominal.width()) * nominal.height() > kMaxSourcePixels)
            mark();
        return drawSize ? drawSize(nominal) : nominal;
    };
    request.reserveMemory = [mark](std::uint64_t bytes) {
        if (bytes > kMaxReserved)
            mark();
    };
    request.cancelled = [past] { return *past; };
    try {
        DecodeResult result = decode(request);
        if (*past)
            return std::nullopt;
        return result;
    } catch (const TooLargeForTheFuzzer&) {
        return std::nullopt;
    }
}

// Feeds the bytes to one decoder drawn small, as pages are (larger pictures
// decode in row bands), and draws what it accepts.
inline int decodeAndDraw(DecodeFn decode, const std::uint8_t* data, std::size_t size)
{
    DecodeRequest request;
    request.bytes = std::span(data, size);
    request.drawSize = [](QSize) { return QSize(48, 48); };
    const std::optional<DecodeResult> result = decodeWithinMark(decode, std::move(request));
    if (!result)
        return 0;
    if (result->ok() != result->error.isEmpty())
        std::abort(); // exactly one of picture and message
    if (result->ok())
        (void)result->picture->render(QSize(48, 48));
    return 0;
}

} // namespace quorvel::fuzz
