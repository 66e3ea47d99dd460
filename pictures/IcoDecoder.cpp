// Placeholder until the decoder lands.
#include "pictures/Decoder.h"

namespace quorvel {

DecodeResult decodeIco(const DecodeRequest&) { return DecodeResult::failure(QStringLiteral("ICO pictures are not supported yet.")); }

} // namespace quorvel
