// The ranges and start values of the build's numeric options, shared by the
// settings file, the page makers, the window's controls and the CLI.
#pragma once

namespace quorvel {

// An inclusive range of whole numbers, for the values with limits.
struct ValueRange {
    int lowest;
    int highest;
    constexpr bool contains(int value) const { return value >= lowest && value <= highest; }
    constexpr int clamp(int value) const { return value < lowest ? lowest : value > highest ? highest : value; }
};

inline constexpr ValueRange kTextHeightRange { 100, 480 };
inline constexpr ValueRange kCompressionRange { 1, 9 };

inline constexpr int kDefaultTextHeight = 248;
inline constexpr int kDefaultCompression = 6;

} // namespace quorvel
