// What a build has to say about single entries (skipped, with the reason; a
// text file read as UTF-8 or one that looks like UTF-8; what its
// preparation did), gathered from the build's threads and then shown as
// marks in the list.
#pragma once

#include "pages/PageProduction.h"

#include <QList>
#include <QString>
#include <mutex>

namespace quorvel {

class FileListBox;

class EntryMarks {
public:
    // Page hooks that collect the marks (from any thread) into this.
    void collectFrom(PageProgress& progress);
    // Marks the entries in the list; the notes first, so a skip's reason wins.
    void show(FileListBox& list) const;
    int skippedCount() const;

private:
    mutable std::mutex mutex_;
    QList<std::pair<int, QString>> skipped_;
    QList<std::pair<int, QString>> noted_; // notes about text files (Utf8Hint)
    QList<std::pair<int, QString>> prepared_; // what each entry's preparation did
};

} // namespace quorvel
