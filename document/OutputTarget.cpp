#include "document/OutputTarget.h"

#include "core/DisplayText.h"
#include "core/Error.h"
#include "core/FileIO.h"
#include "document/Packer.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

bool sameFile(const QByteArray& a, const QByteArray& b)
{
    struct stat first { };
    struct stat second { };
    return ::stat(a.constData(), &first) == 0 && ::stat(b.constData(), &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

bool isFolder(const QByteArray& path)
{
    struct stat st { };
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QByteArray absoluteBytes(const QByteArray& bytes)
{
    if (bytes.startsWith('/'))
        return bytes;
    return QFile::encodeName(QDir::currentPath()) + '/' + bytes;
}

// The path's folder part (trailing slashes of the path ignored).
QByteArray folderOf(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

} // namespace

OutputTarget OutputTarget::fromPath(const QString& path)
{
    return fromBytes(QFile::encodeName(path), path);
}

OutputTarget OutputTarget::fromBytes(const QByteArray& bytes, const QString& shown)
{
    OutputTarget target;
    target.bytes_ = absoluteBytes(bytes);
    target.shown_ = displayText(shown);
    if (isFolder(target.bytes_)) {
        const QByteArray name = QFile::encodeName(documentFileName());
        if (!target.bytes_.endsWith('/'))
            target.bytes_ += '/';
        target.bytes_ += name;
        if (!target.shown_.endsWith(QLatin1Char('/')))
            target.shown_ += QLatin1Char('/');
        target.shown_ += documentFileName();
    }
    return target;
}

void OutputTarget::check(const EntryList& entries) const
{
    const QByteArray folder = folderOf(bytes_);
    const QString shownFolder = displayBytes(folder);
    struct stat st { };
    if (::stat(folder.constData(), &st) != 0)
        throw Error(QStringLiteral("The output folder %1 does not exist").arg(shownFolder));
    if (!S_ISDIR(st.st_mode))
        throw Error(QStringLiteral("The output folder %1 is not a folder").arg(shownFolder));
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        throw Error(QStringLiteral("The output folder %1 cannot be written: %2").arg(shownFolder, systemReason(errno)));
    // A folder in the document's place (DIR/DOCUMENT.DAT made a folder) cannot be replaced by a file.
    if (isFolder(bytes_))
        throw Error(QStringLiteral("%1 is a folder; the document cannot take its place").arg(shown_));
    for (const Entry& entry : entries) {
        const QByteArray entryBytes = absoluteBytes(QFile::encodeName(entry.path));
        if (entryBytes == bytes_ || sameFile(entryBytes, bytes_))
            throw Error(QStringLiteral("%1: this file is in the list").arg(shown_));
    }
}

void OutputTarget::deliver(const QString& dataDir) const
{
    const QString document = dataDir + QLatin1Char('/') + documentFileName();
    if (sameFile(QFile::encodeName(document), bytes_))
        return; // the chosen path is the document itself
    moveFileReplacing(document, bytes_, shown_);
}

} // namespace quorvel
