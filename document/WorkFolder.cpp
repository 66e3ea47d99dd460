#include "document/WorkFolder.h"

#include "core/Error.h"
#include "core/FileIO.h"
#include "core/FolderTree.h"

#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

bool isWorkFolderName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Z]{4}[0-9]{5}(\\([1-9][0-9]*\\))?$"));
    return pattern.match(name).hasMatch();
}

bool isPageFileName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4,}\\.png$"));
    return pattern.match(name).hasMatch();
}

bool isPackerTemporaryName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^DOCUMENT\\.DAT\\.tmp-[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

// Opens a folder without following a link, and takes its lock without waiting.
UniqueFd lockFolder(int parentFd, const QByteArray& name)
{
    UniqueFd fd(::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        fd.reset();
    return fd;
}

// The names in an open folder; nullopt when it cannot be read.
std::optional<QList<QByteArray>> namesIn(int folderFd)
{
    const int copy = ::dup(folderFd);
    if (copy < 0)
        return std::nullopt;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return std::nullopt;
    }
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    return names;
}

// Removes a dead build's work folder when it holds page files only.
void removeDeadWorkFolder(int dataFd, const QByteArray& name, const QString& shown, QStringList& failures)
{
    const UniqueFd folder = lockFolder(dataFd, name);
    if (!folder.valid())
        return; // a live build's, or no folder
    const std::optional<QList<QByteArray>> names = namesIn(folder.get());
    if (!names)
        return;
    for (const QByteArray& page : *names) {
        struct stat st { };
        if (!isPageFileName(QFile::decodeName(page))
            || ::fstatat(folder.get(), page.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            return; // not ours alone: left as it is
    }
    for (const QByteArray& page : *names) {
        if (::unlinkat(folder.get(), page.constData(), 0) != 0) {
            failures << QStringLiteral("Cannot remove %1: %2")
                            .arg(shown + QLatin1Char('/') + QFile::decodeName(page), systemReason(errno));
            return;
        }
    }
    if (::unlinkat(dataFd, name.constData(), AT_REMOVEDIR) != 0)
        failures << QStringLiteral("Cannot remove %1: %2").arg(shown, systemReason(errno));
}

} // namespace

WorkFolder::WorkFolder(const QString& dataDir, const QString& gameCode)
{
    const QString base = dataDir + QLatin1Char('/') + gameCode;
    QString candidate = base;
    for (int n = 1;; ++n) {
        const QByteArray native = QFile::encodeName(candidate);
        if (::mkdir(native.constData(), 0777) == 0) {
            UniqueFd fd(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat opened { };
            struct stat named { };
            // Another build clearing leftovers may have taken the fresh folder
            // away before we locked it: then the next name.
            if (fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && ::fstat(fd.get(), &opened) == 0
                && ::lstat(native.constData(), &named) == 0 && opened.st_dev == named.st_dev
                && opened.st_ino == named.st_ino) {
                path_ = candidate;
                lock_ = std::move(fd);
                return;
            }
        } else if (errno != EEXIST || n == std::numeric_limits<int>::max()) {
            throw Error(QStringLiteral("Cannot create the work folder %1: %2").arg(candidate, systemReason(errno)));
        }
        candidate = base + QStringLiteral("(%1)").arg(n);
    }
}

WorkFolder::~WorkFolder()
{
    if (!done_)
        remove();
}

bool WorkFolder::remove(QString* error)
{
    done_ = true;
    const bool removed = RemoveFolderTree(path_, error);
    lock_.reset();
    return removed;
}

void WorkFolder::keep()
{
    done_ = true;
}

QStringList removeLeftovers(const QString& dataDir)
{
    QStringList failures;
    const UniqueFd data(::open(QFile::encodeName(dataDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!data.valid())
        return failures;
    const std::optional<QList<QByteArray>> names = namesIn(data.get());
    if (!names)
        return failures;
    for (const QByteArray& name : *names) {
        const QString decoded = QFile::decodeName(name);
        const QString shown = dataDir + QLatin1Char('/') + decoded;
        struct stat st { };
        if (::fstatat(data.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode) && isWorkFolderName(decoded)) {
            removeDeadWorkFolder(data.get(), name, shown, failures);
        } else if (S_ISREG(st.st_mode) && isPackerTemporaryName(decoded)) {
            if (::unlinkat(data.get(), name.constData(), 0) != 0)
                failures << QStringLiteral("Cannot remove %1: %2").arg(shown, systemReason(errno));
        }
    }
    return failures;
}

} // namespace quorvel
