// Reads a document file and verifies all of it before anything is used:
// header, table, every page's CRC and PNG structure.
#pragma once

#include "packer/DocumentFormat.h"
#include "packer/PngCheck.h"
#include "packer/PosixFile.h"

#include <string>
#include <vector>

namespace quorvel::packer {

struct DocumentPage {
    std::string name; // the page file name it was packed from
    PageEntry entry;
    PngSize size;
};

class DocumentReader {
public:
    // Throws PackError naming the first fault of a damaged document.
    explicit DocumentReader(const std::string& path);

    const std::string& gameCode() const { return gameCode_; }
    const std::vector<DocumentPage>& pages() const { return pages_; }

    // The page's bytes, read again and checked against its CRC.
    std::vector<unsigned char> readPage(std::size_t index) const;

private:
    std::string path_;
    UniqueFd fd_;
    std::string gameCode_;
    std::vector<DocumentPage> pages_;
};

} // namespace quorvel::packer
