// Thin POSIX file helpers for the packer: an owning descriptor and whole
// reads and writes that retry short transfers and name the failure.
// UniqueFd repeats core/UniqueFd.h on purpose: the packer is built as a
// separate runtime library, free of Qt and of the core library, and takes
// nothing from core/.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorvel::packer {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : fd_(fd)
    {
    }
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept
        : fd_(other.release())
    {
    }
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// The path without trailing slashes and "." components: "link/" and
// "link/." resolve through a symbolic link, "link" names the link itself.
std::string lastRealComponent(std::string path);

// "<what>: <system reason>" for the given errno value.
std::string systemError(const std::string& what, int errnoValue);

// Reads a regular file opened as `fd` whole; refuses more than maxBytes.
std::vector<unsigned char> readRegularFile(int fd, const std::string& name, std::uint64_t maxBytes);

// Reads exactly bytes.size() bytes at `offset`; throws PackError on a short file.
void readAt(int fd, std::uint64_t offset, std::span<unsigned char> bytes, const std::string& name);

void writeAll(int fd, std::span<const unsigned char> bytes, const std::string& name);
void writeAt(int fd, std::uint64_t offset, std::span<const unsigned char> bytes, const std::string& name);

// Closes the descriptor and reports a failed close (a late write error).
void closeChecked(UniqueFd& fd, const std::string& name);

} // namespace quorvel::packer
