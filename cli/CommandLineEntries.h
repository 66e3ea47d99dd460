// The command line's files as the build's entries: each picture, PDF,
// document and text file with the command line's preparation, and each
// project (.quorvel) replaced by its own entries, which keep their
// preparation and page selection.
#pragma once

#include "cli/RawArguments.h"
#include "core/Entry.h"
#include "core/PagePreparation.h"
#include "project/Project.h"

#include <QList>
#include <QStringList>

namespace quorvel {

struct CommandLineEntries {
    EntryList entries; // in the order given
    QList<Project> projects; // the projects read, in the order given
};

// Reads the projects among `files` (folders already expanded). An entry of
// a project whose path is not UTF-8 is reached through a link of `raw`.
// Throws Error naming a project that cannot be read.
CommandLineEntries commandLineEntries(const QStringList& files, const PagePreparation& preparation, RawArguments& raw);

} // namespace quorvel
