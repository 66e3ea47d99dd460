#include "packer/GameCode.h"

namespace quorvel::packer {

bool isValidGameCode(std::string_view code)
{
    if (code.size() != kGameCodeLength)
        return false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (code[i] < 'A' || code[i] > 'Z')
            return false;
    }
    for (std::size_t i = 4; i < kGameCodeLength; ++i) {
        if (code[i] < '0' || code[i] > '9')
            return false;
    }
    return true;
}

} // namespace quorvel::packer
