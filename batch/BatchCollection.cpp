/*
 * Sorts the subfolders of a collection into games to build and folders left out, each left-out one
 * with a reason. The collection itself is checked first, and a failure there throws before any
 * name is read. One pass over the sorted names then puts each folder in one of the two lists,
 * going by its name alone.
 */
#include "batch/BatchCollection.h"

#include "batch/FolderGameCode.h"
#include "core/Error.h"
#include "core/FileIO.h"
#include "core/NaturalOrder.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

BatchCollection scanCollection(const QString& collection)
{
    struct stat info { };
    if (::stat(QFile::encodeName(collection).constData(), &info) != 0)
        throw Error(QStringLiteral("Cannot read the collection %1: %2").arg(collection, systemReason(errno)));
    if (!S_ISDIR(info.st_mode))
        throw Error(QStringLiteral("The collection %1 is no folder").arg(collection));
    // QDir would give an empty list for a folder it cannot read, which would pass for a collection
    // without games.
    if (::access(QFile::encodeName(collection).constData(), R_OK | X_OK) != 0)
        throw Error(QStringLiteral("Cannot read the collection %1: %2").arg(collection, systemReason(errno)));

    const QDir dir(collection);
    QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    // The order decides who wins a shared code: the first folder in natural order becomes the
    // game, later ones are duplicates.
    sortNaturally(names);
    BatchCollection result;
    QHash<QString, QString> firstFolder; // code -> the folder that has it
    for (const QString& name : names) {
        const QString folder = dir.absoluteFilePath(name);
        const QStringList codes = gameCodesInFolderName(name);
        const std::optional<QString> code = codes.size() == 1 ? std::optional<QString>(codes.front()) : std::nullopt;
        if (codes.isEmpty()) {
            result.leftOut.append({ folder, QStringLiteral("its name holds no game code") });
        } else if (codes.size() > 1) {
            result.leftOut.append({ folder,
                QStringLiteral("its name holds %1 game codes, %2 and %3; rename it to keep one")
                    .arg(codes.size())
                    .arg(codes[0], codes[1]) });
        } else if (const auto first = firstFolder.constFind(*code); first != firstFolder.cend()) {
            result.leftOut.append({ folder, QStringLiteral("a duplicate of %1 (%2)").arg(*code, *first) });
        } else {
            // Only accepted folders are entered, so a duplicate's message points to a folder in
            // the games list.
            firstFolder.insert(*code, folder);
            result.games.append({ *code, folder });
        }
    }
    return result;
}

} // namespace quorvel
