#include "core/FileIO.h"

#include "core/Error.h"
#include "core/UniqueFd.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvel {

namespace {

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

QString openError(const QString& path, const QString& reason)
{
    return QCoreApplication::translate("FileIO", "Datei %1 kann nicht geöffnet werden. %2").arg(path, reason);
}

QString openError(const QString& path, int err)
{
    return openError(path, fileReason(err));
}

QString writeError(const QString& path, int err)
{
    return QCoreApplication::translate("FileIO", "Datei %1 kann nicht geschrieben werden. %2")
        .arg(path, fileReason(err));
}

QString notRegularReason()
{
    return QCoreApplication::translate("FileIO", "Sie ist keine gewöhnliche Datei.");
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// Copies the rest of `in` to `out` in bounded steps: copy_file_range where
// the kernel offers it between the two files, else read and write through a
// 1 MiB buffer. Returns 0, -errno for a failed read or errno for a failed write.
int copyContents(int in, int out)
{
    constexpr std::size_t kStep = std::size_t(1) << 20;
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kStep, 0);
        if (n == 0)
            return 0;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return errno; // ENOSPC, EIO, ...: the kernel cannot tell us which side failed
        break;
    }
    std::vector<char> buffer(kStep);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        if (!writeAll(out, buffer.data(), std::size_t(n)))
            return errno;
    }
}

// The folder part of a native path ("." when it has none).
QByteArray nativeFolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// An unnamed file open for writing in the folder of `to`. Invalid with `err`
// 0 where the filesystem has no unnamed files (or /proc, needed to name it
// later) is missing, invalid with `err` set when the folder refuses a file.
UniqueFd openUnnamedBeside(const QByteArray& to, int& err)
{
    err = 0;
    if (::access("/proc/self/fd", F_OK) != 0)
        return {};
    UniqueFd fd(::open(nativeFolderOf(to).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    // EISDIR: a kernel that does not know O_TMPFILE reads it as O_DIRECTORY.
    if (!fd.valid() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        err = errno;
    return fd;
}

// Links the unnamed file `fd` under a fresh name beside `to` and returns the
// name; empty, with errno set, when that fails. The link goes through /proc:
// linkat with AT_EMPTY_PATH would need CAP_DAC_READ_SEARCH.
QByteArray linkBeside(int fd, const QByteArray& to)
{
    const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = to + ".tmp-" + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        if (::linkat(AT_FDCWD, procPath.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return name;
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

void syncNativeFolderOf(const QByteArray& path)
{
    UniqueFd dir(::open(nativeFolderOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
}

void syncFolderOf(const QString& path)
{
    syncNativeFolderOf(nativePath(QFileInfo(path).absoluteFilePath()));
}

// Writes bytes into a new temporary file beside `target` and returns its path.
QString writeTemporaryBeside(const QString& target, const char* data, std::size_t size, int mode)
{
    QByteArray pattern = nativePath(target) + ".tmp-XXXXXX";
    UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd.valid())
        throw Error(writeError(target, errno));
    const QString tempPath = QFile::decodeName(pattern);
    if (!writeAll(fd.get(), data, size) || ::fsync(fd.get()) != 0) {
        const int err = errno;
        ::unlink(pattern.constData());
        throw Error(writeError(target, err));
    }
    if (mode < 0) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = int(0644 & ~mask);
    }
    ::fchmod(fd.get(), mode_t(mode) & 07777);
    if (::close(fd.release()) != 0) {
        const int err = errno;
        ::unlink(pattern.constData());
        throw Error(writeError(target, err));
    }
    return tempPath;
}

void renameOver(const QString& from, const QString& to)
{
    if (::rename(nativePath(from).constData(), nativePath(to).constData()) != 0) {
        const int err = errno;
        ::unlink(nativePath(from).constData());
        throw Error(writeError(to, err));
    }
    syncFolderOf(to);
}

} // namespace

QString systemReason(int errnoValue)
{
    return QString::fromLocal8Bit(std::strerror(errnoValue));
}

QString fileReason(int errnoValue)
{
    // Our own words, so that the reason speaks the sentence's language also
    // where the C library has no catalog for it (the C locale, English).
    switch (errnoValue) {
    case ENOENT:
    case ENOTDIR:
        return QCoreApplication::translate("FileIO", "Sie ist nicht vorhanden.");
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("FileIO", "Der Zugriff ist nicht erlaubt.");
    case EISDIR:
        return QCoreApplication::translate("FileIO", "Sie ist ein Ordner.");
    case ENOSPC:
    case EDQUOT:
        return QCoreApplication::translate("FileIO", "Der Datenträger ist voll.");
    case EROFS:
        return QCoreApplication::translate("FileIO", "Der Datenträger ist schreibgeschützt.");
    case EFBIG:
        return QCoreApplication::translate("FileIO", "Sie ist zu groß.");
    default:
        return systemReason(errnoValue);
    }
}

namespace {

// Opens a regular file of at most maxBytes for reading; returns its size.
UniqueFd openRegularFile(const QString& path, std::int64_t maxBytes, std::int64_t& size)
{
    const QByteArray native = nativePath(path);
    // O_NONBLOCK so that a FIFO cannot hang the open; regular files ignore it.
    UniqueFd fd(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        throw Error(openError(path, errno));
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0)
        throw Error(openError(path, errno));
    if (S_ISDIR(st.st_mode))
        throw Error(openError(path, EISDIR));
    if (!S_ISREG(st.st_mode))
        throw Error(openError(path, notRegularReason()));
    if (st.st_size > maxBytes)
        throw Error(openError(path, EFBIG));
    size = st.st_size;
    return fd;
}

// Reads up to `size` bytes into `data`; fewer only at the end of the file.
qsizetype readUpTo(const QString& path, int fd, char* data, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, std::size_t(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Error(openError(path, errno));
        }
        if (n == 0)
            break; // the file shrank while we read it
        done += n;
    }
    return done;
}

} // namespace

QByteArray readWholeFile(const QString& path, std::int64_t maxBytes)
{
    std::int64_t size = 0;
    const UniqueFd fd = openRegularFile(path, maxBytes, size);
    QByteArray bytes;
    bytes.resize(qsizetype(size));
    bytes.truncate(readUpTo(path, fd.get(), bytes.data(), bytes.size()));
    return bytes;
}

FileBlockReader::FileBlockReader(const QString& path, std::int64_t maxBytes)
    : path_(path)
    , fd_(openRegularFile(path, maxBytes, size_))
{
}

QByteArray FileBlockReader::read(qsizetype maxBytes)
{
    QByteArray bytes(maxBytes, Qt::Uninitialized);
    bytes.truncate(readUpTo(path_, fd_.get(), bytes.data(), bytes.size()));
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray native = nativePath(path);
    UniqueFd fd(::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.valid())
        throw Error(writeError(path, errno));
    // A file cut short (a full disk, a size limit) must not stay where a
    // reader would take it for a whole one.
    const auto fail = [&] {
        const int error = errno;
        ::unlink(native.constData());
        throw Error(writeError(path, error));
    };
    if (!writeAll(fd.get(), bytes.constData(), std::size_t(bytes.size())))
        fail();
    if (::close(fd.release()) != 0)
        fail();
}

void writeFileAtomic(const QString& path, const QByteArray& bytes, int mode)
{
    const QString temp = writeTemporaryBeside(path, bytes.constData(), std::size_t(bytes.size()), mode);
    renameOver(temp, path);
}

void moveFileReplacing(const QString& source, const QString& target)
{
    moveFileReplacing(source, nativePath(target), target);
}

void moveFileReplacing(const QString& source, const QByteArray& to, const QString& target, CopyTemporary temporary)
{
    const QByteArray from = nativePath(source);
    if (::rename(from.constData(), to.constData()) == 0) {
        syncNativeFolderOf(to);
        return;
    }
    if (errno != EXDEV)
        throw Error(QCoreApplication::translate("FileIO", "%1 kann nicht nach %2 verschoben werden. %3")
                        .arg(source, target, fileReason(errno)));
    // Another filesystem: copy beside the target in bounded steps, then swap it in.
    UniqueFd in(::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st { };
    if (!in.valid() || ::fstat(in.get(), &st) != 0)
        throw Error(openError(source, errno));
    if (!S_ISREG(st.st_mode))
        throw Error(openError(source, notRegularReason()));
    UniqueFd out;
    if (temporary == CopyTemporary::UnnamedWherePossible) {
        int err = 0;
        out = openUnnamedBeside(to, err);
        if (!out.valid() && err != 0)
            throw Error(writeError(target, err));
    }
    const bool unnamed = out.valid();
    QByteArray named; // the temporary's name while it has one
    if (!unnamed) {
        named = to + ".tmp-XXXXXX";
        out.reset(::mkostemp(named.data(), O_CLOEXEC));
        if (!out.valid())
            throw Error(writeError(target, errno));
    }
    const auto fail = [&](int err, bool reading) {
        out.reset();
        if (!named.isEmpty())
            ::unlink(named.constData());
        throw Error(reading ? openError(source, err) : writeError(target, err));
    };
    if (const int err = copyContents(in.get(), out.get()); err != 0)
        fail(err < 0 ? -err : err, err < 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(out.get(), 0644 & ~mask);
    if (::fsync(out.get()) != 0)
        fail(errno, false);
    if (unnamed) {
        named = linkBeside(out.get(), to);
        if (named.isEmpty())
            fail(errno, false);
    }
    if (::close(out.release()) != 0)
        fail(errno, false);
    if (::rename(named.constData(), to.constData()) != 0)
        fail(errno, false);
    syncNativeFolderOf(to);
    ::unlink(from.constData());
}

} // namespace quorvel
