// The layout of DOCUMENT.DAT (docs/document-format.md): a 32-byte header, a
// table of 20 bytes per page, then the page files unchanged, one after the
// other. All numbers little-endian.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorvel::packer {

constexpr unsigned char kDocumentMagic[8] = { 'F', 'V', 'D', 'O', 'C', '\r', '\n', 0x1a };
constexpr std::uint32_t kDocumentVersion = 1;
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kTableEntrySize = 20;
// Largest page file taken in; a 480x480 page is far smaller.
constexpr std::uint64_t kMaxPageBytes = std::uint64_t(256) << 20;

struct PageEntry {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint32_t crc = 0;
};

struct DocumentHeader {
    std::string gameCode;
    std::uint32_t pageCount = 0;
    std::uint32_t tableCrc = 0;
};

// Where the first page starts: right after the header and the table.
constexpr std::uint64_t firstPageOffset(std::uint64_t pageCount)
{
    return kHeaderSize + pageCount * kTableEntrySize;
}

std::vector<unsigned char> encodeHeaderAndTable(const std::string& gameCode, const std::vector<PageEntry>& pages);

// Checks magic, version, game code and that the table fits in the file.
// Throws PackError.
DocumentHeader decodeHeader(std::span<const unsigned char, kHeaderSize> bytes, std::uint64_t fileSize);

// Checks the page table as it is read in blocks, so that memory does not
// grow with the page count. Feed it the table in order, in whole entries; it
// keeps the running CRC and checks each entry against the one before.
// A fault is remembered, not thrown, until finish(): a damaged table is
// reported as a CRC mismatch first, then as its first bad entry.
class PageTableCheck {
public:
    PageTableCheck(
        const DocumentHeader& header, std::span<const unsigned char, kHeaderSize> headerBytes, std::uint64_t fileSize);

    // Takes the next entries (a multiple of kTableEntrySize bytes) and
    // returns those that passed; none once an entry has failed.
    std::span<const PageEntry> add(std::span<const unsigned char> entries);

    bool entriesGood() const { return fault_.empty(); }

    // Throws PackError unless the whole table came in with a matching CRC,
    // good entries and pages that end where the file does.
    void finish() const;

private:
    void check(std::uint64_t index, PageEntry entry);

    std::uint32_t pageCount_;
    std::uint32_t expectedCrc_;
    std::uint64_t fileSize_;
    std::uint64_t crc_;
    std::uint64_t entriesSeen_ = 0;
    std::uint64_t nextOffset_;
    std::string fault_;
    std::vector<PageEntry> good_; // the entries of the last block only
};

} // namespace quorvel::packer
