// Bounds-checked little-endian reading of untrusted bytes. Every read past
// the end sets a sticky failure flag and yields 0, so a parser can read a
// whole header and test ok() once before it trusts any field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvel {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes, std::size_t offset = 0)
        : bytes_(bytes), pos_(offset), ok_(offset <= bytes.size())
    {
    }

    bool ok() const { return ok_; }
    std::size_t position() const { return pos_; }
    std::size_t size() const { return bytes_.size(); }
    std::size_t remaining() const { return pos_ <= bytes_.size() ? bytes_.size() - pos_ : 0; }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

    void seek(std::size_t offset)
    {
        if (offset > bytes_.size())
            ok_ = false;
        else
            pos_ = offset;
    }
    void skip(std::size_t count)
    {
        if (count > remaining())
            ok_ = false;
        else
            pos_ += count;
    }

    std::uint8_t u8() { return std::uint8_t(read(1)); }
    std::uint16_t u16() { return std::uint16_t(read(2)); }
    std::uint32_t u32() { return std::uint32_t(read(4)); }
    std::int16_t i16() { return std::int16_t(u16()); }
    std::int32_t i32() { return std::int32_t(u32()); }

    // The next `count` bytes, or an empty span (and failure) when fewer remain.
    std::span<const std::uint8_t> take(std::size_t count)
    {
        if (count > remaining()) {
            ok_ = false;
            return {};
        }
        auto part = bytes_.subspan(pos_, count);
        pos_ += count;
        return part;
    }

private:
    std::uint64_t read(std::size_t width)
    {
        if (width > remaining()) {
            ok_ = false;
            pos_ = bytes_.size();
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value |= std::uint64_t(bytes_[pos_ + i]) << (8 * i);
        pos_ += width;
        return value;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_;
    bool ok_;
};

} // namespace quorvel
