// The one error type of the packer: a message for the user, printed on one
// line by folvane.exe.
#pragma once

#include <stdexcept>
#include <string>

namespace quorvel::packer {

class PackError : public std::runtime_error {
public:
    explicit PackError(const std::string& message)
        : std::runtime_error(message)
    {
    }
};

} // namespace quorvel::packer
