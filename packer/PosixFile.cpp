#include "packer/PosixFile.h"

#include "packer/PackError.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::packer {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

int UniqueFd::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::reset(int fd)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

std::string lastRealComponent(std::string path)
{
    for (;;) {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        if (!path.ends_with("/."))
            return path;
        path.pop_back();
    }
}

std::string systemError(const std::string& what, int errnoValue)
{
    return what + ": " + std::strerror(errnoValue);
}

std::vector<unsigned char> readRegularFile(int fd, const std::string& name, std::uint64_t maxBytes)
{
    struct stat info { };
    if (::fstat(fd, &info) != 0)
        throw PackError(systemError(name, errno));
    if (!S_ISREG(info.st_mode))
        throw PackError(name + " is not a regular file");
    if (std::uint64_t(info.st_size) > maxBytes)
        throw PackError(name + " is too large (" + std::to_string(info.st_size) + " bytes)");
    std::vector<unsigned char> bytes(std::size_t(info.st_size));
    readAt(fd, 0, bytes, name);
    // A file that grew meanwhile is not read in part.
    unsigned char extra;
    const ssize_t more = ::pread(fd, &extra, 1, off_t(bytes.size()));
    if (more != 0)
        throw PackError(name + " changed while it was read");
    return bytes;
}

void readAt(int fd, std::uint64_t offset, std::span<unsigned char> bytes, const std::string& name)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw PackError(systemError(name, errno));
        }
        if (n == 0)
            throw PackError(name + " is truncated");
        done += std::size_t(n);
    }
}

void writeAll(int fd, std::span<const unsigned char> bytes, const std::string& name)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw PackError(systemError("cannot write " + name, errno));
        }
        done += std::size_t(n);
    }
}

void writeAt(int fd, std::uint64_t offset, std::span<const unsigned char> bytes, const std::string& name)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw PackError(systemError("cannot write " + name, errno));
        }
        done += std::size_t(n);
    }
}

void closeChecked(UniqueFd& fd, const std::string& name)
{
    if (::close(fd.release()) != 0)
        throw PackError(systemError("cannot write " + name, errno));
}

} // namespace quorvel::packer
