// Placeholder until the decoder lands.
#include "pictures/Decoder.h"

namespace quorvel {

DecodeResult decodeGif(const DecodeRequest&) { return DecodeResult::failure(QStringLiteral("GIF pictures are not supported yet.")); }

} // namespace quorvel
