// Game codes: four capital letters A-Z followed by five digits (SLUS00594).
#pragma once

#include <string_view>

namespace quorvel::packer {

constexpr std::size_t kGameCodeLength = 9;

bool isValidGameCode(std::string_view code);

} // namespace quorvel::packer
