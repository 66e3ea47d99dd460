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

// The folder's entries (pictures, text files, archives, ...), regular files
// only (through a symbolic link is fine; a loop fails stat and is left out),
// in natural order: page2 before page10, letters without regard to case.
QStringList folderEntries(const QString& folder)
{
    QStringList entries;
    const QDir dir(folder);
    QStringList names = dir.entryList(QDir::Files | QDir::System, QDir::Unsorted);
    sortNaturally(names);
    for (const QString& name : names) {
        const QString path = dir.absoluteFilePath(name);
        struct stat info { };
        if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (entryRefusal(path).isEmpty())
            entries << path;
    }
    return entries;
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

void EntryCollection::refuse(const QString& path, const QString& reason)
{
    if (++refusedCount <= kRefusalsNamed)
        refused << QStringLiteral("%1: %2").arg(path, reason);
}

QString EntryCollection::refusalMessage() const
{
    QStringList lines = refused;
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
        if (isFolder(path))
            expanded += folderEntries(path);
        else
            expanded << path;
    }
    return expanded;
}

} // namespace quorvel
