// Page file names: the page number in decimal, zero-padded to four digits,
// then ".png" (0 -> 0000.png, 37 -> 0037.png, 12345 -> 12345.png).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::packer {

// Page numbers are a signed 32-bit counter, so never above this.
constexpr std::uint32_t kMaxPageNumber = 2147483647u;

std::string pageFileName(std::uint32_t number);

// The number whose page file name is exactly `name`; nothing for any other
// spelling ("00001.png", "1.png", "0001.PNG", "+001.png").
std::optional<std::uint32_t> pageNumberFromName(std::string_view name);

} // namespace quorvel::packer
