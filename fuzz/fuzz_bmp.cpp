// Feeds arbitrary bytes to the BMP decoder and draws what it accepts.
#include "FuzzMemoryMark.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return quorvel::fuzz::decodeAndDraw(&quorvel::decodeBmp, data, size);
}
