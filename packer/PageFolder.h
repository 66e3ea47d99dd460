// The packer's input: a folder that holds nothing but page files named
// 0000.png, 0001.png, ... without a gap.
#pragma once

#include "packer/PosixFile.h"

#include <string>
#include <vector>

namespace quorvel::packer {

class PageFolder {
public:
    // Opens the folder (not through a symbolic link) and checks its entries'
    // names and kinds. Throws PackError naming the first fault.
    explicit PageFolder(const std::string& path);

    std::size_t pageCount() const { return names_.size(); }
    const std::string& pageName(std::size_t index) const { return names_[index]; }

    // The page file's bytes, unchecked. Throws PackError.
    std::vector<unsigned char> readPage(std::size_t index) const;

private:
    std::string path_;
    UniqueFd folder_;
    std::vector<std::string> names_;
};

} // namespace quorvel::packer
