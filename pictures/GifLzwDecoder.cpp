#include "pictures/GifLzwDecoder.h"

namespace quorvel {

GifLzwDecoder::GifLzwDecoder(std::span<const std::uint8_t> blocks, int minCodeSize)
    : blocks_(blocks)
    , minCodeSize_(minCodeSize < 0 || minCodeSize > kMaxMinCodeSize ? kMaxMinCodeSize : minCodeSize)
    , clearCode_(1 << minCodeSize_)
    , endCode_(clearCode_ + 1)
{
    clearTable();
}

void GifLzwDecoder::clearTable()
{
    nextCode_ = clearCode_ + 2;
    codeBits_ = minCodeSize_ + 1;
    previous_ = -1;
}

bool GifLzwDecoder::fail(Fault fault)
{
    fault_ = fault;
    return false;
}

bool GifLzwDecoder::readCode(int& code)
{
    while (bitCount_ < codeBits_) {
        if (blockLeft_ == 0) {
            if (position_ >= blocks_.size())
                return fail(Fault::Truncated);
            blockLeft_ = blocks_[position_++];
            if (blockLeft_ == 0) // the terminator: the data ends here
                return fail(Fault::EndsEarly);
        }
        if (position_ >= blocks_.size())
            return fail(Fault::Truncated);
        bits_ |= std::uint32_t(blocks_[position_++]) << bitCount_;
        bitCount_ += 8;
        --blockLeft_;
    }
    code = int(bits_ & ((1u << codeBits_) - 1));
    bits_ >>= codeBits_;
    bitCount_ -= codeBits_;
    return true;
}

bool GifLzwDecoder::readRow(std::span<std::uint16_t> row)
{
    if (fault_ != Fault::None)
        return false;
    std::size_t filled = 0;
    while (filled < row.size()) {
        if (stackSize_ > 0) {
            row[filled++] = stack_[std::size_t(--stackSize_)];
            continue;
        }
        int code = 0;
        if (!readCode(code))
            return false;
        if (code == clearCode_) {
            clearTable();
            continue;
        }
        if (code == endCode_)
            return fail(Fault::EndsEarly);

        // The code's string, last index first; a code one past the table is
        // the previous string and its own first index.
        std::uint16_t first = 0;
        if (previous_ < 0) {
            if (code > endCode_) // a string before any was defined
                return fail(Fault::Damaged);
            first = std::uint16_t(code);
            stack_[std::size_t(stackSize_++)] = first;
        } else {
            if (code > nextCode_ || (code == nextCode_ && nextCode_ >= kTableSize))
                return fail(Fault::Damaged);
            int walk = code;
            if (code == nextCode_) {
                stack_[std::size_t(stackSize_++)] = previousFirst_;
                walk = previous_;
            }
            // Each entry's prefix is an older code, so the walk ends at an
            // index within the table's size.
            while (walk > endCode_) {
                stack_[std::size_t(stackSize_++)] = suffix_[std::size_t(walk)];
                walk = prefix_[std::size_t(walk)];
            }
            first = std::uint16_t(walk);
            stack_[std::size_t(stackSize_++)] = first;
            if (nextCode_ < kTableSize) {
                prefix_[std::size_t(nextCode_)] = std::uint16_t(previous_);
                suffix_[std::size_t(nextCode_)] = first;
                ++nextCode_;
            }
        }
        // Codes widen once the next entry needs another bit (as giflib
        // counts it, also after the first code behind a clear code).
        if (nextCode_ >= (1 << codeBits_) && codeBits_ < kMaxCodeBits)
            ++codeBits_;
        previous_ = code;
        previousFirst_ = first;
    }
    return true;
}

} // namespace quorvel
