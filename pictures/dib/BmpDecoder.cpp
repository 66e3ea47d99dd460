#include "pictures/ByteReader.h"
#include "pictures/Decoder.h"
#include "pictures/dib/Dib.h"

namespace quorvel {

namespace {

constexpr std::size_t kFileHeaderSize = 14;

DecodeResult fail(const QString& message)
{
    return DecodeResult::failure(QStringLiteral("BMP: ") + message);
}

} // namespace

DecodeResult decodeBmp(const DecodeRequest& request)
{
    ByteReader reader(request.bytes);
    const std::uint8_t b = reader.u8();
    const std::uint8_t m = reader.u8();
    reader.u32(); // file size: often wrong, the real size counts
    reader.u32(); // reserved
    const std::uint32_t bitsOffset = reader.u32();
    if (!reader.ok())
        return fail(QStringLiteral("The file is too short for a bitmap file header."));
    if (b != 'B' || m != 'M')
        return fail(QStringLiteral("The file does not start with \"BM\"."));
    if (bitsOffset >= request.bytes.size())
        return fail(QStringLiteral("The pixel data offset lies past the end of the file."));
    if (bitsOffset < kFileHeaderSize)
        return fail(QStringLiteral("The pixel data offset points into the bitmap header."));

    DibOptions options;
    options.bitsOffset = bitsOffset - kFileHeaderSize;
    options.request = &request;
    DecodeResult result = decodeDib(request.bytes.subspan(kFileHeaderSize), options);
    if (!result.ok())
        return fail(result.error);
    return result;
}

} // namespace quorvel
