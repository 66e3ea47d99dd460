/*
 * Turns chosen paths or URLs into a flat list of files that can become entries, plus a capped list
 * of refusals. Both collectEntries overloads send local paths through collectPath, which expands a
 * folder with folderEntries and judges other paths by entryRefusal. Unsuitable files inside a
 * folder are dropped silently, while a path named directly is refused with a reason. expandFolders
 * shares the folder walk but refuses nothing.
 */
#include "pages/EntryCollection.h"

#include "core/NaturalOrder.h"
#include "pages/PageProduction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace quorvel {

namespace {

bool isRegularFile(const QString& path)
{
    // stat follows links, so a link to a file counts as regular and a dangling link does not.
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// The accepted files below `folder`, as paths relative to `top`.
void collectRelative(const QDir& top, const QString& folder, QStringList& relative)
{
    const QDir dir(folder);
    // QDir::System also lists special files and dangling links, so the isRegularFile test below is
    // what keeps them out.
    for (const QString& name : dir.entryList(QDir::Files | QDir::System, QDir::Unsorted)) {
        const QString path = dir.absoluteFilePath(name);
        if (isRegularFile(path) && entryRefusal(path).isEmpty())
            relative << top.relativeFilePath(path);
    }
    // Links to folders are not followed: a loop would never end.
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted))
        collectRelative(top, dir.absoluteFilePath(name), relative);
}

bool isFolder(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

void collectPath(const QString& path, EntryCollection& collection)
{
    struct stat info { };
    const bool exists = ::stat(QFile::encodeName(path).constData(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        // A folder without a usable file adds nothing and is not counted as refused.
        collection.accepted += folderEntries(path);
        return;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        collection.refuse(path, QCoreApplication::translate("EntryCollection", "Keine gewöhnliche Datei."));
        return;
    }
    const QString refusal = entryRefusal(path);
    if (refusal.isEmpty())
        collection.accepted << QFileInfo(path).absoluteFilePath();
    else
        collection.refuse(path, refusal);
}

} // namespace

QStringList folderEntries(const QString& folder)
{
    const QDir top(folder);
    QStringList relative;
    collectRelative(top, top.absolutePath(), relative);
    // Sorted while still relative to `folder`, so where the folder itself lies has no part in the
    // order.
    sortNaturally(relative);
    QStringList paths;
    paths.reserve(relative.size());
    for (const QString& path : relative)
        paths << top.absoluteFilePath(path);
    return paths;
}

void EntryCollection::refuse(const QString& path, const QString& reason)
{
    // Counted before the comparison: the tenth refusal is still stored, the eleventh raises the
    // count alone.
    if (++refusedCount <= kRefusalsNamed)
        refused << QStringLiteral("%1: %2").arg(path, reason);
}

QString EntryCollection::refusalMessage() const
{
    QStringList lines = refused;
    // With 12 refusals the message has ten named lines, then "... und 2 weitere".
    if (refusedCount > kRefusalsNamed)
        lines
            << QCoreApplication::translate("EntryCollection", "... und %1 weitere").arg(refusedCount - kRefusalsNamed);
    return lines.join(QLatin1Char('\n'));
}

EntryCollection collectEntries(const QStringList& paths)
{
    EntryCollection collection;
    for (const QString& path : paths)
        collectPath(path, collection);
    return collection;
}

EntryCollection collectEntries(const QList<QUrl>& urls)
{
    EntryCollection collection;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            collectPath(url.toLocalFile(), collection);
        else
            collection.refuse(url.toDisplayString(),
                QCoreApplication::translate(
                    "EntryCollection", "Nur Dateien dieses Rechners können hinzugefügt werden."));
    }
    return collection;
}

QStringList expandFolders(const QStringList& paths)
{
    QStringList expanded;
    for (const QString& path : paths) {
        // A path that cannot be examined is no folder here, so a missing file keeps its place in
        // the list.
        if (isFolder(path))
            expanded += folderEntries(path);
        else
            expanded << path;
    }
    return expanded;
}

} // namespace quorvel
