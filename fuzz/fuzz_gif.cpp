// Feeds arbitrary bytes to the GIF decoder (giflib's records, then our LZW
// stage) and draws what it accepts.
#include "FuzzMemoryMark.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return quorvel::fuzz::decodeAndDraw(&quorvel::decodeGif, data, size);
}
