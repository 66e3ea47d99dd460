#include "packer/DocumentWriter.h"

#include "packer/DocumentFormat.h"
#include "packer/GameCode.h"
#include "packer/PackError.h"
#include "packer/PageFolder.h"
#include "packer/PngCheck.h"
#include "packer/PosixFile.h"

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace quorvel::packer {

namespace {

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A temporary file that removes itself unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target)
        : path_(target + ".tmp-XXXXXX")
    {
        fd_.reset(::mkostemp(path_.data(), O_CLOEXEC));
        if (!fd_.valid())
            throw PackError(systemError("cannot create a temporary file beside " + target, errno));
    }
    ~TemporaryFile()
    {
        fd_.reset();
        if (!committed_)
            ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }

    // Gives the file the permissions of a newly created one, flushes it and
    // renames it over `target`.
    void commit(const std::string& target)
    {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd_.get(), 0666 & ~mask) != 0 || ::fsync(fd_.get()) != 0)
            throw PackError(systemError("cannot write " + target, errno));
        closeChecked(fd_, target);
        if (::rename(path_.c_str(), target.c_str()) != 0)
            throw PackError(systemError("cannot write " + target, errno));
        committed_ = true;
        UniqueFd folder(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.valid())
            ::fsync(folder.get());
    }

private:
    std::string path_;
    UniqueFd fd_;
    bool committed_ = false;
};

} // namespace

void writeDocument(const std::string& gameCode, const PageFolder& pages, const std::string& outputPath)
{
    if (!isValidGameCode(gameCode))
        throw PackError("game code " + gameCode + " is not four capital letters and five digits");

    TemporaryFile output(outputPath);
    std::vector<PageEntry> entries;
    entries.reserve(pages.pageCount());
    std::uint64_t offset = firstPageOffset(pages.pageCount());
    for (std::size_t i = 0; i < pages.pageCount(); ++i) {
        const std::vector<unsigned char> bytes = pages.readPage(i);
        try {
            checkPagePng(bytes);
        } catch (const PackError& error) {
            throw PackError("page " + pages.pageName(i) + ": " + error.what());
        }
        const PageEntry entry { offset, bytes.size(), std::uint32_t(crc32(0, bytes.data(), uInt(bytes.size()))) };
        writeAt(output.fd(), entry.offset, bytes, outputPath);
        entries.push_back(entry);
        offset += entry.length;
    }
    writeAt(output.fd(), 0, encodeHeaderAndTable(gameCode, entries), outputPath);
    output.commit(outputPath);
}

} // namespace quorvel::packer
