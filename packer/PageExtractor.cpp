#include "packer/PageExtractor.h"

#include "packer/DocumentReader.h"
#include "packer/PackError.h"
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
        for (const std::string& name : written_)
            ::unlinkat(folderFd_, name.c_str(), 0);
        if (createdFolder_)
            ::rmdir(folder_.c_str());
    }
    ExtractionUndo(const ExtractionUndo&) = delete;
    ExtractionUndo& operator=(const ExtractionUndo&) = delete;

    void wrote(const std::string& name) { written_.push_back(name); }
    void finish() { done_ = true; }

private:
    int folderFd_;
    std::string folder_;
    bool createdFolder_;
    std::vector<std::string> written_;
    bool done_ = false;
};

} // namespace

void extractPages(const DocumentReader& document, const std::string& folder)
{
    bool createdFolder = false;
    if (::mkdir(folder.c_str(), 0777) == 0)
        createdFolder = true;
    else if (errno != EEXIST)
        throw PackError(systemError("cannot create folder " + folder, errno));

    UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.valid())
        throw PackError(systemError("cannot open folder " + folder, errno));
    if (!createdFolder && !isEmptyFolder(folderFd.get()))
        throw PackError("folder " + folder + " is not empty");

    ExtractionUndo undo(folderFd.get(), folder, createdFolder);
    for (std::size_t i = 0; i < document.pages().size(); ++i) {
        const std::string& name = document.pages()[i].name;
        const std::string shownName = folder + "/" + name;
        const std::vector<unsigned char> bytes = document.readPage(i);
        UniqueFd page(
            ::openat(folderFd.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!page.valid())
            throw PackError(systemError("cannot create " + shownName, errno));
        undo.wrote(name);
        writeAll(page.get(), bytes, shownName);
        closeChecked(page, shownName);
    }
    undo.finish();
}

} // namespace quorvel::packer
