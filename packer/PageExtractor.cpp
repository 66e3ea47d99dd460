#include "packer/PageExtractor.h"

#include "packer/DocumentReader.h"
#include "packer/PackError.h"
#include "packer/PageName.h"
#include "packer/PosixFile.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::packer {

namespace {

bool isEmptyFolder(int folderFd)
{
    const int listFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return false;
    }
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

// Removes the files written so far (and the folder if it was made here)
// unless the extraction finished.
class ExtractionUndo {
public:
    ExtractionUndo(int folderFd, std::string folder, bool createdFolder)
        : folderFd_(folderFd)
        , folder_(std::move(folder))
        , createdFolder_(createdFolder)
    {
    }
    ~ExtractionUndo()
    {
        if (done_)
            return;
        for (std::uint32_t i = 0; i < written_; ++i)
            ::unlinkat(folderFd_, pageFileName(i).c_str(), 0);
        if (createdFolder_)
            ::rmdir(folder_.c_str());
    }
    ExtractionUndo(const ExtractionUndo&) = delete;
    ExtractionUndo& operator=(const ExtractionUndo&) = delete;

    // Pages are written in order, so a count names them all.
    void wrotePage() { ++written_; }
    void finish() { done_ = true; }

private:
    int folderFd_;
    std::string folder_;
    bool createdFolder_;
    std::uint32_t written_ = 0;
    bool done_ = false;
};

} // namespace

void extractPages(const DocumentReader& document, const std::string& folder)
{
    // The folder itself, not what a trailing slash or "." would resolve to.
    const std::string real = lastRealComponent(folder);
    bool createdFolder = false;
    if (::mkdir(real.c_str(), 0777) == 0)
        createdFolder = true;
    else if (errno != EEXIST)
        throw PackError(systemError("cannot create folder " + folder, errno));

    struct stat info { };
    if (::lstat(real.c_str(), &info) != 0)
        throw PackError(systemError("cannot open folder " + folder, errno));
    // Like a page folder when packing: pages are never written through a link.
    if (S_ISLNK(info.st_mode))
        throw PackError("folder " + folder + " is a symbolic link");
    UniqueFd folderFd(::open(real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folderFd.valid())
        throw PackError(systemError("cannot open folder " + folder, errno));
    // The folder opened is the one looked at, not one put in its place since.
    struct stat opened { };
    if (::fstat(folderFd.get(), &opened) != 0)
        throw PackError(systemError("cannot open folder " + folder, errno));
    if (opened.st_dev != info.st_dev || opened.st_ino != info.st_ino)
        throw PackError("folder " + folder + " changed while it was opened");
    if (!createdFolder && !isEmptyFolder(folderFd.get()))
        throw PackError("folder " + folder + " is not empty");

    ExtractionUndo undo(folderFd.get(), real, createdFolder);
    document.forEachPage([&](const DocumentPage& page) {
        const std::string shownName = folder + "/" + page.name;
        const std::vector<unsigned char> bytes = document.readPage(page);
        UniqueFd file(
            ::openat(folderFd.get(), page.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file.valid())
            throw PackError(systemError("cannot create " + shownName, errno));
        undo.wrotePage();
        writeAll(file.get(), bytes, shownName);
        closeChecked(file, shownName);
    });
    undo.finish();
}

} // namespace quorvel::packer
