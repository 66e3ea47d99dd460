// What one game of a batch is built from: the one project (.quorvel) in its
// folder, with its entries and choices, or else the folder's pictures, PDF
// files, documents, archives and text files, subfolders included.
#pragma once

#include "core/Entry.h"
#include "project/Project.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel {

struct GameInputs {
    EntryList entries; // in build order
    std::optional<Project> project; // when the folder holds one
    QString projectPath;
    // The files whose names, sizes and times decide whether the document is
    // up to date: the project file and every entry.
    QStringList files;
};

// The folder's entries and those of its subfolders, by the rule of a dropped
// folder (regular files that entryRefusal takes; hidden names and links to
// folders left out), in natural order of their paths relative to `folder`
// ("ch2/..." before "ch10/...", a folder's files together).
QStringList gameFolderEntries(const QString& folder);

// Reads the game folder. Throws Error when it holds more than one project,
// its project cannot be read, or it gives no entry.
GameInputs readGameInputs(const QString& folder);

} // namespace quorvel
