// Reads a document file and verifies all of it before anything is used:
// header, table, every page's CRC and PNG structure. The table is read in
// blocks and never held whole, so memory does not grow with the page count.
// After that, pages can be visited in order or read one by one by index.
#pragma once

#include "packer/DocumentFormat.h"
#include "packer/PngCheck.h"
#include "packer/PosixFile.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorvel::packer {

struct DocumentPage {
    std::uint32_t index = 0;
    std::string name; // the page file name it was packed from
    PageEntry entry;
};

class DocumentReader {
public:
    // Called during the verifying pass for each page that passed its checks,
    // in order, with its size; the document may still be refused later.
    using PageChecked = std::function<void(const DocumentPage&, const PngSize&)>;

    // Verifies the whole document in one pass over it. Throws PackError
    // naming the first fault of a damaged document.
    explicit DocumentReader(const std::string& path, const PageChecked& pageChecked = {});

    const std::string& gameCode() const { return gameCode_; }
    std::uint32_t pageCount() const { return header_.pageCount; }

    // Calls `visit` for each page in order, reading the table again; throws
    // PackError if the document changed since it was verified.
    void forEachPage(const std::function<void(const DocumentPage&)>& visit) const;

    // Page `index` (below pageCount()), its table entry read again; throws
    // PackError if the entry no longer fits the file.
    DocumentPage page(std::uint32_t index) const;

    // The page's bytes, read again and checked against its CRC.
    std::vector<unsigned char> readPage(const DocumentPage& page) const;
    // The page's size, read again from its PNG header.
    PngSize readPageSize(const DocumentPage& page) const;

private:
    friend DocumentHeader readDocumentHeader(const std::string& path);
    struct HeaderOnly { };
    DocumentReader(const std::string& path, HeaderOnly);
    void openAndReadHeader();

    // Reads the table in blocks through `check`, handing each entry that
    // passed to `take` with its index.
    void walkTable(PageTableCheck& check, const std::function<void(std::uint32_t, const PageEntry&)>& take) const;

    std::string path_;
    UniqueFd fd_;
    std::uint64_t fileSize_ = 0;
    std::array<unsigned char, kHeaderSize> headerBytes_ {};
    DocumentHeader header_;
    std::string gameCode_;
};

// The game code and page count from the header alone: a quick look that
// checks only what the header says of itself and the file's size. Throws
// PackError as DocumentReader does.
DocumentHeader readDocumentHeader(const std::string& path);

} // namespace quorvel::packer
