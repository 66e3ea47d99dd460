// Placeholder until the DIB decoder lands.
#include "pictures/Dib.h"

namespace quorvel {

DecodeResult decodeDib(std::span<const std::uint8_t>, const DibOptions&)
{
    return DecodeResult::failure(QStringLiteral("Bitmaps are not supported yet."));
}

} // namespace quorvel
