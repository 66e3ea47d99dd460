#include "pictures/Decoder.h"
#include "pictures/dib/IconDirectory.h"

namespace quorvel {

DecodeResult decodeIco(const DecodeRequest& request)
{
    DecodeResult result = decodeIconFile(request.bytes, request);
    if (!result.ok())
        result.error = QStringLiteral("ICO: ") + result.error;
    return result;
}

} // namespace quorvel
