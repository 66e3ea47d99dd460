// What one game of a batch is built from: the one project (.quorvel) in its
// folder, with its entries and choices, or else the folder's entries by the
// rule of any folder given (folderEntries), subfolders included.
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

// Reads the game folder. Throws Error when it holds more than one project,
// its project cannot be read, or it gives no entry.
GameInputs readGameInputs(const QString& folder);

} // namespace quorvel
