// Fixed-width integers to and from bytes: big-endian for PNG fields,
// little-endian for the document's own fields.
#pragma once

#include <cstdint>

namespace quorvel::packer {

inline std::uint32_t readBe32(const unsigned char* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

inline std::uint32_t readLe32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

inline std::uint64_t readLe64(const unsigned char* p)
{
    return readLe32(p) | std::uint64_t(readLe32(p + 4)) << 32;
}

inline void writeLe32(unsigned char* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline void writeLe64(unsigned char* p, std::uint64_t value)
{
    writeLe32(p, static_cast<std::uint32_t>(value));
    writeLe32(p + 4, static_cast<std::uint32_t>(value >> 32));
}

} // namespace quorvel::packer
