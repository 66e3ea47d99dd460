#include "packer/DocumentReader.h"

#include "packer/PackError.h"
#include "packer/PageName.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

namespace quorvel::packer {

DocumentReader::DocumentReader(const std::string& path)
    : path_(path)
{
    fd_.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd_.valid())
        throw PackError(systemError("cannot open " + path, errno));
    struct stat info { };
    if (::fstat(fd_.get(), &info) != 0)
        throw PackError(systemError(path, errno));
    if (!S_ISREG(info.st_mode))
        throw PackError(path + " is not a regular file");
    const std::uint64_t fileSize = std::uint64_t(info.st_size);
    if (fileSize < kHeaderSize)
        throw PackError(path + " is truncated (no complete header)");

    std::array<unsigned char, kHeaderSize> headerBytes {};
    readAt(fd_.get(), 0, headerBytes, path);
    try {
        const DocumentHeader header = decodeHeader(headerBytes, fileSize);
        // The header has checked that the table lies inside the file.
        std::vector<unsigned char> tableBytes(std::size_t(header.pageCount) * kTableEntrySize);
        readAt(fd_.get(), kHeaderSize, tableBytes, path);
        gameCode_ = header.gameCode;
        for (const PageEntry& entry : decodeTable(header, headerBytes, tableBytes, fileSize))
            pages_.push_back({ pageFileName(std::uint32_t(pages_.size())), entry, {} });
    } catch (const PackError& error) {
        throw PackError(path + ": " + error.what());
    }

    for (std::size_t i = 0; i < pages_.size(); ++i) {
        const std::vector<unsigned char> bytes = readPage(i);
        try {
            pages_[i].size = checkPagePng(bytes);
        } catch (const PackError& error) {
            throw PackError(path + ": page " + pages_[i].name + ": " + error.what());
        }
    }
}

std::vector<unsigned char> DocumentReader::readPage(std::size_t index) const
{
    const DocumentPage& page = pages_.at(index);
    std::vector<unsigned char> bytes(std::size_t(page.entry.length));
    readAt(fd_.get(), page.entry.offset, bytes, path_);
    if (std::uint32_t(crc32(0, bytes.data(), uInt(bytes.size()))) != page.entry.crc)
        throw PackError(path_ + ": page " + page.name + " is damaged (CRC mismatch)");
    return bytes;
}

} // namespace quorvel::packer
