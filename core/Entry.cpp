#include "core/Entry.h"

namespace quorvel {

EntryList entriesFromPaths(const QStringList& paths)
{
    EntryList entries;
    entries.reserve(paths.size());
    for (const QString& path : paths)
        entries.append(Entry { path, {}, {} });
    return entries;
}

QStringList entryPaths(const EntryList& entries)
{
    QStringList paths;
    paths.reserve(entries.size());
    for (const Entry& entry : entries)
        paths << entry.path;
    return paths;
}

} // namespace quorvel
