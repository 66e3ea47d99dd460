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

std::string pageLabel(std::uint64_t index)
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

PageTableCheck::PageTableCheck(
    const DocumentHeader& header, std::span<const unsigned char, kHeaderSize> headerBytes, std::uint64_t fileSize)
    : pageCount_(header.pageCount)
    , expectedCrc_(header.tableCrc)
    , fileSize_(fileSize)
    , crc_(crc32(0, headerBytes.data(), kTableCrcAt))
    , nextOffset_(firstPageOffset(header.pageCount))
{
}

std::span<const PageEntry> PageTableCheck::add(std::span<const unsigned char> entries)
{
    const std::uint64_t count = entries.size() / kTableEntrySize;
    if (entries.size() % kTableEntrySize != 0 || count > pageCount_ - entriesSeen_)
        throw PackError("page table is read in pieces that do not fit it");
    crc_ = crc32_z(uLong(crc_), entries.data(), entries.size());
    good_.clear();
    for (std::uint64_t i = 0; i < count && fault_.empty(); ++i) {
        const unsigned char* bytes = entries.data() + i * kTableEntrySize;
        check(entriesSeen_ + i, { readLe64(bytes), readLe64(bytes + 8), readLe32(bytes + 16) });
    }
    entriesSeen_ += count;
    return good_;
}

void PageTableCheck::check(std::uint64_t index, PageEntry page)
{
    if (page.offset != nextOffset_)
        fault_ = pageLabel(index) + " is not where the table says (offset " + std::to_string(page.offset) + ")";
    else if (page.length == 0 || page.length > kMaxPageBytes)
        fault_ = pageLabel(index) + " has an impossible length " + std::to_string(page.length);
    else if (page.length > fileSize_ - page.offset)
        fault_ = pageLabel(index) + " runs past the end of the file (truncated)";
    if (!fault_.empty())
        return;
    nextOffset_ += page.length;
    good_.push_back(page);
}

void PageTableCheck::finish() const
{
    if (entriesSeen_ != pageCount_)
        throw PackError("page table is truncated");
    if (std::uint32_t(crc_) != expectedCrc_)
        throw PackError("damaged page table (CRC mismatch)");
    if (!fault_.empty())
        throw PackError(fault_);
    if (nextOffset_ != fileSize_)
        throw PackError("document has " + std::to_string(fileSize_ - nextOffset_) + " stray bytes after its pages");
}

} // namespace quorvel::packer
