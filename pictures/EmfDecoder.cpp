// Placeholder until the decoder lands.
#include "pictures/Decoder.h"

namespace quorvel {

DecodeResult decodeEmf(const DecodeRequest&) { return DecodeResult::failure(QStringLiteral("EMF pictures are not supported yet.")); }

} // namespace quorvel
