// Placeholder until the decoder lands.
#include "pictures/Decoder.h"

namespace quorvel {

DecodeResult decodeBmp(const DecodeRequest&) { return DecodeResult::failure(QStringLiteral("BMP pictures are not supported yet.")); }

} // namespace quorvel
