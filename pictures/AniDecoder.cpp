// Placeholder until the decoder lands.
#include "pictures/Decoder.h"

namespace quorvel {

DecodeResult decodeAni(const DecodeRequest&) { return DecodeResult::failure(QStringLiteral("ANI pictures are not supported yet.")); }

} // namespace quorvel
