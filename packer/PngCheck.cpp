#include "packer/PngCheck.h"

#include "packer/ByteOrder.h"
#include "packer/PackError.h"

#include <algorithm>
#include <string>
#include <zlib.h>

namespace quorvel::packer {

namespace {

constexpr unsigned char kSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
constexpr std::uint32_t kMaxChunkLength = 0x7fffffffu;
constexpr std::size_t kChunkOverhead = 12; // length, type, CRC

struct Chunk {
    std::string type;
    std::span<const unsigned char> data;
};

bool isChunkTypeLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isCritical(const std::string& type)
{
    return type[0] >= 'A' && type[0] <= 'Z';
}

// Reads the chunk at `pos` and moves past it.
Chunk nextChunk(std::span<const unsigned char> bytes, std::size_t& pos)
{
    if (bytes.size() - pos < kChunkOverhead)
        throw PackError("PNG file is truncated");
    const std::uint32_t length = readBe32(bytes.data() + pos);
    if (length > kMaxChunkLength)
        throw PackError("PNG chunk length is too large");
    if (bytes.size() - pos - kChunkOverhead < length)
        throw PackError("PNG file is truncated");
    const unsigned char* typeAndData = bytes.data() + pos + 4;
    if (!std::all_of(typeAndData, typeAndData + 4, isChunkTypeLetter))
        throw PackError("PNG chunk type is not valid");
    Chunk chunk { std::string(reinterpret_cast<const char*>(typeAndData), 4), bytes.subspan(pos + 8, length) };
    const std::uint32_t storedCrc = readBe32(typeAndData + 4 + length);
    if (crc32(0, typeAndData, 4 + length) != storedCrc)
        throw PackError("CRC mismatch in PNG chunk " + chunk.type);
    pos += kChunkOverhead + length;
    return chunk;
}

bool isValidDepthForColourType(unsigned depth, unsigned colourType)
{
    switch (colourType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

struct Header {
    PngSize size;
    unsigned colourType = 0;
};

Header checkHeader(const Chunk& chunk)
{
    if (chunk.type != "IHDR" || chunk.data.size() != 13)
        throw PackError("PNG file does not start with a header chunk");
    const PngSize size { readBe32(chunk.data.data()), readBe32(chunk.data.data() + 4) };
    const unsigned depth = chunk.data[8];
    const unsigned colourType = chunk.data[9];
    if (size.width != kPageWidth)
        throw PackError("picture is " + std::to_string(size.width) + " pixels wide, not " + std::to_string(kPageWidth));
    if (size.height < 1 || size.height > kMaxPageHeight)
        throw PackError(
            "picture is " + std::to_string(size.height) + " pixels high, not 1 to " + std::to_string(kMaxPageHeight));
    if (!isValidDepthForColourType(depth, colourType))
        throw PackError("PNG bit depth or colour type is not valid");
    if (chunk.data[10] != 0 || chunk.data[11] != 0 || chunk.data[12] > 1)
        throw PackError("PNG compression, filter or interlace method is not valid");
    return { size, colourType };
}

Header checkHead(std::span<const unsigned char> bytes, std::size_t& pos)
{
    if (bytes.size() < sizeof kSignature || !std::equal(kSignature, kSignature + 8, bytes.begin()))
        throw PackError("not a PNG file");
    pos = sizeof kSignature;
    return checkHeader(nextChunk(bytes, pos));
}

} // namespace

PngSize checkPageHead(std::span<const unsigned char> bytes)
{
    std::size_t pos = 0;
    return checkHead(bytes, pos).size;
}

PngSize checkPagePng(std::span<const unsigned char> bytes)
{
    std::size_t pos = 0;
    const Header header = checkHead(bytes, pos);
    const bool needsPalette = header.colourType == 3;

    bool seenPalette = false;
    bool inData = false;
    bool dataEnded = false;
    for (;;) {
        const Chunk chunk = nextChunk(bytes, pos);
        if (chunk.type == "IEND") {
            if (!chunk.data.empty())
                throw PackError("PNG end chunk is not empty");
            break;
        }
        if (chunk.type == "IDAT") {
            if (dataEnded)
                throw PackError("PNG image data chunks are not consecutive");
            if (needsPalette && !seenPalette)
                throw PackError("PNG palette is missing");
            inData = true;
            continue;
        }
        if (inData) {
            inData = false;
            dataEnded = true;
        }
        if (chunk.type == "IHDR")
            throw PackError("PNG file has a second header chunk");
        if (chunk.type == "PLTE") {
            if (seenPalette || inData || dataEnded)
                throw PackError("PNG palette is misplaced");
            seenPalette = true;
        } else if (isCritical(chunk.type)) {
            throw PackError("PNG file has an unknown critical chunk " + chunk.type);
        }
    }
    if (!inData && !dataEnded)
        throw PackError("PNG file has no image data");
    if (pos != bytes.size())
        throw PackError("PNG file has bytes after its end chunk");
    return header.size;
}

} // namespace quorvel::packer
