// What a set of chosen paths (the command line's files, a drop from a file
// manager) adds to the list of entries, and what it refuses with the reason.
// The window's handlers and the CLI take the same rules from here.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace quorvel {

struct EntryCollection {
    QStringList accepted; // absolute paths, in the order to add them
    QStringList refused; // "path: reason", at most kRefusalsNamed of them
    int refusedCount = 0;

    static constexpr int kRefusalsNamed = 10;

    void refuse(const QString& path, const QString& reason);
    // The refusals as one message: a line each, then "... und N weitere";
    // empty when nothing was refused.
    QString refusalMessage() const;
};

// The one rule for a folder, wherever one is given (dropped on the window,
// named on the command line, a game folder of a batch): its entries and
// those of its subfolders, regular files that entryRefusal takes (through
// a link to a file is fine), hidden names and links to folders left out, in
// natural order of their paths relative to `folder` (core/NaturalOrder.h:
// "ch2/..." before "ch10/...", a folder's files together).
QStringList folderEntries(const QString& folder);

// Takes each path by the entry rules (entryRefusal): a folder gives its
// folderEntries; something that exists but is no regular file (a FIFO, a
// socket, a device) is refused.
// A path that does not exist is judged by its extension alone.
EntryCollection collectEntries(const QStringList& paths);

// The same for dropped URLs: only local files are taken.
EntryCollection collectEntries(const QList<QUrl>& urls);

// The command line's files with each folder replaced by its entries, taken
// as collectEntries takes them; every other path stays as given, in place,
// for the build to judge and report.
QStringList expandFolders(const QStringList& paths);

} // namespace quorvel
