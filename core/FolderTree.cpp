#include "core/FolderTree.h"

#include "core/FileIO.h"
#include "core/UniqueFd.h"

#include <QFile>
#include <QStringList>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

class RemovalFailures {
public:
    void add(const QString& path, int err)
    {
        messages_.append(QStringLiteral("cannot remove %1: %2").arg(path, systemReason(err)));
    }
    bool any() const { return !messages_.isEmpty(); }
    qsizetype count() const { return messages_.size(); }
    QString describe(const QString& root) const
    {
        constexpr int kShown = 3;
        QString text = QStringLiteral("Could not remove %1 completely: %2")
                           .arg(root, QStringList(messages_.mid(0, kShown)).join(QStringLiteral("; ")));
        if (messages_.size() > kShown)
            text += QStringLiteral(" (and %1 more)").arg(messages_.size() - kShown);
        return text;
    }

private:
    QStringList messages_;
};

void removeEntry(int parentFd, const QByteArray& name, const QString& shown, bool isRoot, RemovalFailures& failures);

// Removes everything inside the open folder `folder`.
void removeContents(UniqueFd folder, const QString& shown, RemovalFailures& failures)
{
    DIR* dir = ::fdopendir(folder.get());
    if (!dir) {
        failures.add(shown, errno);
        return;
    }
    folder.release(); // closedir closes it
    std::vector<QByteArray> names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
        errno = 0;
    }
    if (errno != 0)
        failures.add(shown, errno);
    for (const QByteArray& name : names)
        removeEntry(::dirfd(dir), name, shown + QLatin1Char('/') + QFile::decodeName(name), false, failures);
    ::closedir(dir);
}

// Removes one entry of the folder `parentFd`: a folder with its contents,
// anything else (a symbolic link included) as itself. Links are never
// followed: O_NOFOLLOW makes opening a link as a folder fail.
void removeEntry(int parentFd, const QByteArray& name, const QString& shown, bool isRoot, RemovalFailures& failures)
{
    UniqueFd folder(::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) {
        const int openErrno = errno;
        if (openErrno == ENOTDIR || openErrno == ELOOP) {
            if (::unlinkat(parentFd, name.constData(), 0) != 0 && (isRoot || errno != ENOENT))
                failures.add(shown, errno);
        } else if (openErrno != ENOENT || isRoot) {
            // An unreadable folder can still go when it is empty.
            if (::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) != 0)
                failures.add(shown, openErrno);
        }
        return;
    }
    const qsizetype failedBefore = failures.count();
    removeContents(std::move(folder), shown, failures);
    const bool contentsFailed = failures.count() > failedBefore;
    // A folder whose contents stayed cannot go either; that says nothing new.
    if (::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) != 0 && !(contentsFailed && errno == ENOTEMPTY))
        failures.add(shown, errno);
}

} // namespace

bool RemoveFolderTree(const QString& path, QString* error)
{
    auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };

    QByteArray native = QFile::encodeName(path);
    // A trailing slash would make a link to a folder count as the folder.
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray parent = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash);
    const QByteArray name = native.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return fail(QStringLiteral("Cannot remove %1: not a folder that can be removed").arg(path));

    UniqueFd parentFd(::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd.valid())
        return fail(QStringLiteral("Cannot remove %1: %2").arg(path, systemReason(errno)));

    RemovalFailures failures;
    removeEntry(parentFd.get(), name, path, true, failures);
    if (failures.any())
        return fail(failures.describe(path));
    if (error)
        error->clear();
    return true;
}

} // namespace quorvel
