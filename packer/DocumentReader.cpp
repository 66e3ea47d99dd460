#include "packer/DocumentReader.h"

#include "packer/ByteOrder.h"
#include "packer/PackError.h"
#include "packer/PageName.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <zlib.h>

namespace quorvel::packer {

namespace {

// Table entries read at a time: 80 KiB.
constexpr std::size_t kEntriesPerBlock = 4096;

std::string changedMessage(const std::string& path)
{
    return path + " changed while it was read";
}

} // namespace

void DocumentReader::openAndReadHeader()
{
    fd_.reset(::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd_.valid())
        throw PackError(systemError("cannot open " + path_, errno));
    struct stat info { };
    if (::fstat(fd_.get(), &info) != 0)
        throw PackError(systemError(path_, errno));
    if (!S_ISREG(info.st_mode))
        throw PackError(path_ + " is not a regular file");
    fileSize_ = std::uint64_t(info.st_size);
    if (fileSize_ < kHeaderSize)
        throw PackError(path_ + " is truncated (no complete header)");

    readAt(fd_.get(), 0, headerBytes_, path_);
    try {
        header_ = decodeHeader(headerBytes_, fileSize_);
    } catch (const PackError& error) {
        throw PackError(path_ + ": " + error.what());
    }
    gameCode_ = header_.gameCode;
}

DocumentReader::DocumentReader(const std::string& path, HeaderOnly)
    : path_(path)
{
    openAndReadHeader();
}

DocumentHeader readDocumentHeader(const std::string& path)
{
    const DocumentReader reader(path, DocumentReader::HeaderOnly {});
    return { reader.gameCode(), reader.pageCount(), 0 };
}

DocumentReader::DocumentReader(const std::string& path, const PageChecked& pageChecked)
    : path_(path)
{
    openAndReadHeader();

    // One pass: each page is checked as soon as its entry has passed, while
    // the table's CRC runs on. The first page fault is kept and reported
    // only if the table itself is good.
    std::optional<PackError> pageFault;
    PageTableCheck check(header_, headerBytes_, fileSize_);
    walkTable(check, [&](std::uint32_t index, const PageEntry& entry) {
        if (pageFault)
            return;
        const DocumentPage page { index, pageFileName(index), entry };
        try {
            const std::vector<unsigned char> bytes = readPage(page);
            PngSize size;
            try {
                size = checkPagePng(bytes);
            } catch (const PackError& error) {
                throw PackError(path + ": page " + page.name + ": " + error.what());
            }
            if (pageChecked)
                pageChecked(page, size);
        } catch (const PackError& error) {
            pageFault = error;
        }
    });
    try {
        check.finish();
    } catch (const PackError& error) {
        throw PackError(path + ": " + error.what());
    }
    if (pageFault)
        throw *pageFault;
}

void DocumentReader::walkTable(
    PageTableCheck& check, const std::function<void(std::uint32_t, const PageEntry&)>& take) const
{
    std::vector<unsigned char> block(std::min<std::uint64_t>(header_.pageCount, kEntriesPerBlock) * kTableEntrySize);
    std::uint32_t index = 0;
    for (std::uint32_t done = 0; done < header_.pageCount;) {
        const std::uint32_t count = std::min<std::uint32_t>(header_.pageCount - done, kEntriesPerBlock);
        const std::span<unsigned char> bytes(block.data(), std::size_t(count) * kTableEntrySize);
        readAt(fd_.get(), firstPageOffset(done), bytes, path_);
        for (const PageEntry& entry : check.add(bytes))
            take(index++, entry);
        done += count;
    }
}

void DocumentReader::forEachPage(const std::function<void(const DocumentPage&)>& visit) const
{
    // The same checks as before: a document that changed since is refused.
    PageTableCheck check(header_, headerBytes_, fileSize_);
    walkTable(check, [&](std::uint32_t index, const PageEntry& entry) {
        visit({ index, pageFileName(index), entry });
    });
    if (!check.entriesGood())
        throw PackError(changedMessage(path_));
    try {
        check.finish();
    } catch (const PackError&) {
        throw PackError(changedMessage(path_));
    }
}

DocumentPage DocumentReader::page(std::uint32_t index) const
{
    if (index >= header_.pageCount)
        throw PackError(path_ + " has no page " + pageFileName(index));
    std::array<unsigned char, kTableEntrySize> bytes {};
    readAt(fd_.get(), firstPageOffset(index), bytes, path_);
    const PageEntry entry { readLe64(bytes.data()), readLe64(bytes.data() + 8), readLe32(bytes.data() + 16) };
    // Verified once already; these bounds only guard against a changed file.
    const std::uint64_t pagesStart = firstPageOffset(header_.pageCount);
    if (entry.offset < pagesStart || entry.offset > fileSize_ || entry.length == 0 || entry.length > kMaxPageBytes
        || entry.length > fileSize_ - entry.offset)
        throw PackError(changedMessage(path_));
    return { index, pageFileName(index), entry };
}

std::vector<unsigned char> DocumentReader::readPage(const DocumentPage& page) const
{
    std::vector<unsigned char> bytes(std::size_t(page.entry.length));
    readAt(fd_.get(), page.entry.offset, bytes, path_);
    if (std::uint32_t(crc32_z(0, bytes.data(), bytes.size())) != page.entry.crc)
        throw PackError(path_ + ": page " + page.name + " is damaged (CRC mismatch)");
    return bytes;
}

PngSize DocumentReader::readPageSize(const DocumentPage& page) const
{
    std::array<unsigned char, kPngHeadBytes> head {};
    if (page.entry.length < head.size())
        throw PackError(changedMessage(path_));
    readAt(fd_.get(), page.entry.offset, head, path_);
    try {
        return checkPageHead(head);
    } catch (const PackError&) {
        throw PackError(changedMessage(path_));
    }
}

} // namespace quorvel::packer
