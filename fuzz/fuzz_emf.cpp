// Feeds arbitrary bytes to the EMF decoder and plays the records of what it accepts.
#include "FuzzGuiApplication.h"
#include "FuzzMemoryMark.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return quorvel::fuzz::startGuiApplication(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return quorvel::fuzz::decodeAndDraw(&quorvel::decodeEmf, data, size);
}
