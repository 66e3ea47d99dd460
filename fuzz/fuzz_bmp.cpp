// Feeds arbitrary bytes to the BMP decoder and draws what it accepts.
#include "pictures/Decoder.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    quorvel::DecodeRequest request;
    request.bytes = std::span(data, size);
    // Drawn small, as pages are: larger pictures decode row by row, smaller
    // ones whole.
    request.drawSize = [](QSize) { return QSize(48, 48); };
    const quorvel::DecodeResult result = quorvel::decodeBmp(request);
    if (result.ok() != result.error.isEmpty())
        std::abort(); // exactly one of picture and message
    if (result.ok())
        (void)result.picture->render(QSize(48, 48));
    return 0;
}
