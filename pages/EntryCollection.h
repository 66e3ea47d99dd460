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

// Takes each path by the entry rules (entryRefusal): a folder gives its
// entries in natural order (core/NaturalOrder.h), not its subfolders; something that
// exists but is no regular file (a FIFO, a socket, a device) is refused.
// A path that does not exist is judged by its extension alone.
EntryCollection collectEntries(const QStringList& paths);

// The same for dropped URLs: only local files are taken.
EntryCollection collectEntries(const QList<QUrl>& urls);

// The command line's files with each folder replaced by its entries, taken
// as collectEntries takes them; every other path stays as given, in place,
// for the build to judge and report.
QStringList expandFolders(const QStringList& paths);

} // namespace quorvel
