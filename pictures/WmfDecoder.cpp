// Placeholder until the decoder lands.
#include "pictures/Decoder.h"

namespace quorvel {

DecodeResult decodeWmf(const DecodeRequest&) { return DecodeResult::failure(QStringLiteral("WMF pictures are not supported yet.")); }

} // namespace quorvel
