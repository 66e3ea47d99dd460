// Feeds arbitrary bytes to the ANI decoder and draws what it accepts.
#include "pictures/Decoder.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    quorvel::DecodeRequest request;
    request.bytes = std::span(data, size);
    const quorvel::DecodeResult result = quorvel::decodeAni(request);
    if (result.ok() != result.error.isEmpty())
        std::abort(); // exactly one of picture and message
    // Drawing huge pictures only slows the search down.
    if (result.ok() && std::int64_t(result.picture->size().width()) * result.picture->size().height() <= (1 << 22))
        (void)result.picture->render(QSize(48, 48));
    return 0;
}
