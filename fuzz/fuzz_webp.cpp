// Feeds arbitrary bytes to the WebP decoder and draws what it accepts.
#include "FuzzMemoryMark.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return quorvel::fuzz::decodeAndDraw(&quorvel::decodeWebp, data, size);
}
