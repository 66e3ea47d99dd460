// The LZW stage of a GIF frame: the data sub-blocks that follow an image
// descriptor turned into palette indices, row by row. Written by hand because
// giflib's own stage refuses minimum code sizes over 8, which GIF allows up to
// 11 (codes of at most 12 bits) and other decoders show; for the code sizes it
// takes, its rows are the same. Memory is fixed (the 4096-entry code table)
// and every code read either ends the data or consumes bits, so the time is
// bounded by the file's size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvel {

class GifLzwDecoder {
public:
    enum class Fault {
        None,
        Truncated, // the file ends inside the data
        Damaged, // a code that names no table entry yet
        EndsEarly, // the end code or the end of the sub-blocks before the last pixel
    };

    // The widest code GIF allows, and so the largest minimum code size.
    static constexpr int kMaxCodeBits = 12;
    static constexpr int kMaxMinCodeSize = kMaxCodeBits - 1;

    // `blocks` starts at the length byte of the first data sub-block, right
    // after the frame's minimum code size (at most kMaxMinCodeSize).
    GifLzwDecoder(std::span<const std::uint8_t> blocks, int minCodeSize);

    // Fills `row` with the next indices (below 1 << minCodeSize); false, with
    // fault(), when the data cannot give them.
    bool readRow(std::span<std::uint16_t> row);
    Fault fault() const { return fault_; }

private:
    static constexpr int kTableSize = 1 << kMaxCodeBits;

    bool readCode(int& code);
    bool fail(Fault fault);
    void clearTable();

    std::span<const std::uint8_t> blocks_;
    std::size_t position_ = 0; // the next byte of blocks_
    std::size_t blockLeft_ = 0; // bytes left in the current sub-block
    std::uint32_t bits_ = 0; // bits read but not yet used, lowest first
    int bitCount_ = 0;

    int minCodeSize_;
    int clearCode_;
    int endCode_;
    int nextCode_ = 0; // the next table entry to define
    int codeBits_ = 0;
    int previous_ = -1; // the last code read since a clear code, -1 for none
    std::uint16_t previousFirst_ = 0; // the first index of previous_'s string

    std::array<std::uint16_t, kTableSize> prefix_ {};
    std::array<std::uint16_t, kTableSize> suffix_ {};
    // A decoded string, last index first, left over from the last row.
    std::array<std::uint16_t, kTableSize + 1> stack_ {};
    int stackSize_ = 0;
    Fault fault_ = Fault::None;
};

} // namespace quorvel
