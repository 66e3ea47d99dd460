// The fuzzers' memory mark for the TIFF and WebP decoders, which take their
// memory budget outside the libraries' frames: a picture within the decoders'
// limits but past the mark is skipped instead of reported as out of memory.
#pragma once

#include "pictures/Decoder.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace quorvel::fuzz {

struct TooLargeForTheFuzzer { };

constexpr std::uint64_t kMaxReserved = 256u << 20;

// Decodes with a budget that throws past the mark; empty when it did.
inline std::optional<DecodeResult> decodeWithinMark(DecodeFn decode, DecodeRequest request)
{
    request.reserveMemory = [](std::uint64_t bytes) {
        if (bytes > kMaxReserved)
            throw TooLargeForTheFuzzer {};
    };
    try {
        return decode(request);
    } catch (const TooLargeForTheFuzzer&) {
        return std::nullopt;
    }
}

// Feeds the bytes to one decoder drawn small, as pages are (larger pictures
// in small strips or tiles decode in row bands), and draws what it accepts.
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
