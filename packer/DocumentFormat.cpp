#include "packer/DocumentFormat.h"

#include "packer/ByteOrder.h"
#include "packer/GameCode.h"
#include "packer/PackError.h"
#include "packer/PageName.h"

#include <algorithm>
#include <zlib.h>

namespace quorvel::packer {

namespace {

constexpr std::size_t kVersionAt = 8;
constexpr std::size_t kPageCountAt = 12;
constexpr std::size_t kGameCodeAt = 16;
constexpr std::size_t kReservedAt = kGameCodeAt + kGameCodeLength;
constexpr std::size_t kTableCrcAt = 28;

// CRC over the header up to its CRC field, then the table.
std::uint32_t tableCrc(std::span<const unsigned char> headerBytes, std::span<const unsigned char> tableBytes)
{
    uLong crc = crc32(0, headerBytes.data(), kTableCrcAt);
    // zlib takes at most a uInt per call; the table may in theory be larger.
    std::size_t done = 0;
    while (done < tableBytes.size()) {
        const std::size_t step = std::min<std::size_t>(tableBytes.size() - done, 1u << 30);
        crc = crc32(crc, tableBytes.data() + done, uInt(step));
        done += step;
    }
    return std::uint32_t(crc);
}

std::string pageLabel(std::size_t index)
{
    return "page " + pageFileName(std::uint32_t(index));
}

} // namespace

std::vector<unsigned char> encodeHeaderAndTable(const std::string& gameCode, const std::vector<PageEntry>& pages)
{
    std::vector<unsigned char> bytes(firstPageOffset(pages.size()), 0);
    std::copy(std::begin(kDocumentMagic), std::end(kDocumentMagic), bytes.begin());
    writeLe32(&bytes[kVersionAt], kDocumentVersion);
    writeLe32(&bytes[kPageCountAt], std::uint32_t(pages.size()));
    std::copy(gameCode.begin(), gameCode.end(), bytes.begin() + kGameCodeAt);
    unsigned char* entry = bytes.data() + kHeaderSize;
    for (const PageEntry& page : pages) {
        writeLe64(entry, page.offset);
        writeLe64(entry + 8, page.length);
        writeLe32(entry + 16, page.crc);
        entry += kTableEntrySize;
    }
    const std::span<const unsigned char> all(bytes);
    writeLe32(&bytes[kTableCrcAt], tableCrc(all.first(kHeaderSize), all.subspan(kHeaderSize)));
    return bytes;
}

DocumentHeader decodeHeader(std::span<const unsigned char, kHeaderSize> bytes, std::uint64_t fileSize)
{
    if (!std::equal(std::begin(kDocumentMagic), std::end(kDocumentMagic), bytes.begin()))
        throw PackError("not a document (bad magic)");
    const std::uint32_t version = readLe32(&bytes[kVersionAt]);
    if (version != kDocumentVersion)
        throw PackError("unsupported document version " + std::to_string(version));
    DocumentHeader header;
    header.gameCode.assign(reinterpret_cast<const char*>(&bytes[kGameCodeAt]), kGameCodeLength);
    if (!isValidGameCode(header.gameCode)
        || !std::all_of(&bytes[kReservedAt], &bytes[kTableCrcAt], [](unsigned char b) { return b == 0; }))
        throw PackError("damaged header (game code)");
    header.pageCount = readLe32(&bytes[kPageCountAt]);
    if (firstPageOffset(header.pageCount) > fileSize)
        throw PackError("page count " + std::to_string(header.pageCount) + " does not fit a file of "
            + std::to_string(fileSize) + " bytes");
    header.tableCrc = readLe32(&bytes[kTableCrcAt]);
    return header;
}

std::vector<PageEntry> decodeTable(const DocumentHeader& header,
    std::span<const unsigned char, kHeaderSize> headerBytes, std::span<const unsigned char> tableBytes,
    std::uint64_t fileSize)
{
    if (tableBytes.size() != std::uint64_t(header.pageCount) * kTableEntrySize)
        throw PackError("page table is truncated");
    if (tableCrc(headerBytes, tableBytes) != header.tableCrc)
        throw PackError("damaged page table (CRC mismatch)");
    std::vector<PageEntry> pages(header.pageCount);
    std::uint64_t expectedOffset = firstPageOffset(header.pageCount);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const unsigned char* entry = tableBytes.data() + i * kTableEntrySize;
        PageEntry& page = pages[i];
        page.offset = readLe64(entry);
        page.length = readLe64(entry + 8);
        page.crc = readLe32(entry + 16);
        if (page.offset != expectedOffset)
            throw PackError(pageLabel(i) + " is not where the table says (offset " + std::to_string(page.offset) + ")");
        if (page.length == 0 || page.length > kMaxPageBytes)
            throw PackError(pageLabel(i) + " has an impossible length " + std::to_string(page.length));
        if (page.length > fileSize - page.offset)
            throw PackError(pageLabel(i) + " runs past the end of the file (truncated)");
        expectedOffset += page.length;
    }
    if (expectedOffset != fileSize)
        throw PackError("document has " + std::to_string(fileSize - expectedOffset) + " stray bytes after its pages");
    return pages;
}

} // namespace quorvel::packer
