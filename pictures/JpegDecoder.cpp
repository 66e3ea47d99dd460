// Placeholder until the decoder lands.
#include "pictures/Decoder.h"

namespace quorvel {

DecodeResult decodeJpeg(const DecodeRequest&) { return DecodeResult::failure(QStringLiteral("JPEG pictures are not supported yet.")); }

} // namespace quorvel
