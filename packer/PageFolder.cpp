#include "packer/PageFolder.h"

#include "packer/DocumentFormat.h"
#include "packer/PackError.h"
#include "packer/PageName.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::packer {

namespace {

std::vector<std::string> entryNames(int folderFd, const std::string& path)
{
    // fdopendir takes over the descriptor, so it gets its own copy.
    const int listFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0)
        throw PackError(systemError("cannot read folder " + path, errno));
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        const int err = errno;
        ::close(listFd);
        throw PackError(systemError("cannot read folder " + path, err));
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
        errno = 0;
    }
    const int err = errno;
    ::closedir(dir);
    if (err != 0)
        throw PackError(systemError("cannot read folder " + path, err));
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

PageFolder::PageFolder(const std::string& path)
    : path_(path)
{
    const std::string folder = lastRealComponent(path);
    struct stat info { };
    if (::lstat(folder.c_str(), &info) != 0)
        throw PackError(systemError("page folder " + path, errno));
    if (S_ISLNK(info.st_mode))
        throw PackError("page folder " + path + " is a symbolic link");
    if (!S_ISDIR(info.st_mode))
        throw PackError("page folder " + path + " is not a folder");
    folder_.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder_.valid())
        throw PackError(systemError("cannot open page folder " + path, errno));
    // The folder opened is the one looked at, not one put in its place since.
    struct stat opened { };
    if (::fstat(folder_.get(), &opened) != 0)
        throw PackError(systemError("page folder " + path, errno));
    if (opened.st_dev != info.st_dev || opened.st_ino != info.st_ino)
        throw PackError("page folder " + path + " changed while it was opened");

    std::vector<std::uint32_t> numbers;
    for (const std::string& name : entryNames(folder_.get(), path)) {
        struct stat entry { };
        if (::fstatat(folder_.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            throw PackError(systemError(path + "/" + name, errno));
        if (S_ISDIR(entry.st_mode))
            throw PackError("page folder " + path + " holds a sub-folder " + name);
        if (!S_ISREG(entry.st_mode))
            throw PackError(path + "/" + name + " is not a regular file");
        const auto number = pageNumberFromName(name);
        if (!number)
            throw PackError("page folder " + path + " holds " + name + ", which is not a page file name");
        numbers.push_back(*number);
    }
    std::sort(numbers.begin(), numbers.end());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i] != i)
            throw PackError("page " + pageFileName(std::uint32_t(i)) + " is missing in " + path);
        names_.push_back(pageFileName(numbers[i]));
    }
}

std::vector<unsigned char> PageFolder::readPage(std::size_t index) const
{
    const std::string& name = names_.at(index);
    const std::string shownName = path_ + "/" + name;
    // O_NONBLOCK: a FIFO put in the page's place must not block the open.
    UniqueFd fd(::openat(folder_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        throw PackError(systemError("cannot open " + shownName, errno));
    return readRegularFile(fd.get(), shownName, kMaxPageBytes);
}

} // namespace quorvel::packer
