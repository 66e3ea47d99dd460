// Feeds arbitrary bytes to the TIFF decoder and draws what it accepts.
#include "pictures/Decoder.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Thrown by the memory budget: pictures that would take more are within the
// decoder's limits but past the fuzzer's memory mark.
struct TooLargeForTheFuzzer { };

constexpr std::uint64_t kMaxReserved = 256u << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    quorvel::DecodeRequest request;
    request.bytes = std::span(data, size);
    // Drawn small, as pages are: larger pictures in small strips or tiles
    // decode in row bands, the others whole.
    request.drawSize = [](QSize) { return QSize(48, 48); };
    request.reserveMemory = [](std::uint64_t bytes) {
        if (bytes > kMaxReserved)
            throw TooLargeForTheFuzzer {};
    };
    try {
        const quorvel::DecodeResult result = quorvel::decodeTiff(request);
        if (result.ok() != result.error.isEmpty())
            std::abort(); // exactly one of picture and message
        if (result.ok())
            (void)result.picture->render(QSize(48, 48));
    } catch (const TooLargeForTheFuzzer&) {
    }
    return 0;
}
