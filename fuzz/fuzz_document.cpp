// Feeds arbitrary bytes to the packer's document reader as a file and reads
// back what it accepts, as --list, --extract and the viewer do. Each input is tried as
// it is, then with its CRCs made to match (table entries, the pages' PNG
// chunks, the header) so the search gets past them, and, when its declared
// table is larger than the input, once more with the file grown by zeros to
// hold that table (up to 4 MiB), so that long tables are read in blocks.
#include "packer/ByteOrder.h"
#include "packer/DocumentReader.h"
#include "packer/PackError.h"

#include <cstdint>
#include <span>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

using namespace quorvel::packer;

constexpr std::uint64_t kMaxGrownSize = 4 << 20;

void writeBe32(unsigned char* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

void repairPngChunks(std::span<unsigned char> page)
{
    std::size_t pos = 8;
    while (page.size() >= pos && page.size() - pos >= 12) {
        const std::uint32_t length = readBe32(page.data() + pos);
        if (length > page.size() - pos - 12)
            return;
        writeBe32(page.data() + pos + 8 + length, std::uint32_t(crc32(0, page.data() + pos + 4, 4 + length)));
        pos += 12 + length;
    }
}

// Returns false when there was nothing to repair.
bool repairCrcs(std::vector<unsigned char>& bytes)
{
    if (bytes.size() < kHeaderSize)
        return false;
    const std::uint64_t tableEnd = firstPageOffset(readLe32(&bytes[12]));
    if (tableEnd > bytes.size())
        return false;
    for (std::uint64_t at = kHeaderSize; at < tableEnd; at += kTableEntrySize) {
        unsigned char* entry = &bytes[at];
        const std::uint64_t offset = readLe64(entry);
        const std::uint64_t length = readLe64(entry + 8);
        if (offset > bytes.size() || length > bytes.size() - offset)
            continue;
        repairPngChunks(std::span(bytes.data() + offset, length));
        writeLe32(entry + 16, std::uint32_t(crc32_z(0, bytes.data() + offset, length)));
    }
    uLong crc = crc32(0, bytes.data(), 28);
    crc = crc32_z(crc, bytes.data() + kHeaderSize, tableEnd - kHeaderSize);
    writeLe32(&bytes[28], std::uint32_t(crc));
    return true;
}

// The reader opens a path; a memory file gives it one without a disk.
int documentFile()
{
    static const int fd = memfd_create("document", MFD_CLOEXEC);
    if (fd < 0)
        __builtin_trap();
    return fd;
}

void readDocument(std::span<const unsigned char> bytes, std::uint64_t fileSize)
{
    const int fd = documentFile();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size())
        || ftruncate(fd, off_t(fileSize)) != 0)
        __builtin_trap();
    try {
        std::vector<std::uint32_t> heights; // as the viewer lays its pages out
        const DocumentReader document(
            "/proc/self/fd/" + std::to_string(fd), [&](const DocumentPage& page, const PngSize& size) {
                if (page.index != heights.size())
                    __builtin_trap();
                heights.push_back(size.height);
            });
        if (heights.size() != document.pageCount())
            __builtin_trap();
        std::uint64_t end = firstPageOffset(document.pageCount());
        document.forEachPage([&](const DocumentPage& page) {
            const PngSize size = document.readPageSize(page);
            const DocumentPage byIndex = document.page(page.index);
            if (page.entry.offset != end || size.width != kPageWidth || size.height < 1 || size.height > kMaxPageHeight
                || size.height != heights[page.index] || byIndex.entry.offset != page.entry.offset
                || byIndex.entry.length != page.entry.length || document.readPage(byIndex).size() != page.entry.length)
                __builtin_trap();
            end += page.entry.length;
        });
        if (end != fileSize)
            __builtin_trap(); // an accepted document is exactly its pages
    } catch (const PackError& error) {
        if (*error.what() == '\0')
            __builtin_trap(); // a refusal always says why
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    readDocument(std::span(data, size), size);

    std::vector<unsigned char> repaired(data, data + size);
    if (repairCrcs(repaired))
        readDocument(repaired, size);

    if (size >= kHeaderSize) {
        const std::uint64_t tableEnd = firstPageOffset(readLe32(data + 12));
        if (tableEnd > size && tableEnd <= kMaxGrownSize)
            readDocument(std::span(data, size), tableEnd);
    }
    return 0;
}
