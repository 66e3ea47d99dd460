// Placeholder until the decoder lands.
#include "pictures/Decoder.h"

namespace quorvel {

DecodeResult decodePng(const DecodeRequest&) { return DecodeResult::failure(QStringLiteral("PNG pictures are not supported yet.")); }

} // namespace quorvel
