// One document build, shared by the window and the CLI: the work folder,
// the pages, then, holding the data folder, the packer, the removal of the
// work folder and the delivery of the finished DOCUMENT.DAT.
#pragma once

#include "core/CancelCheck.h"
#include "core/Entry.h"
#include "document/ProgramRunner.h"
#include "pages/PageProduction.h"
#include "settings/Settings.h"

#include <QString>
#include <functional>

namespace quorvel {

struct DocumentRequest {
    EntryList entries; // in list order
    QString gameCode; // a valid game code
    PageOptions options;
    QString dataDir; // where the work folder and DOCUMENT.DAT go
    QString packerDir; // the folder holding the packer
    // After a failed page the work folder stays, with the pages made so far
    // (named in the error), unless this is set.
    bool removeWorkDirOnFailure = false;
};

// What the caller sees of a running build. Each hook may be empty.
struct DocumentHooks {
    // The entries' progress, skips and the cancel check, as the pages are
    // made (from a worker thread while `pump` is set). The cancel check is
    // also asked while the build waits for the lock or the packer; when it
    // says so the build stops, kills the packer, and throws Cancelled.
    PageProgress pages;
    // Called on the calling thread at least every 100 ms while the build
    // works (the window handles its events there). Without it the build runs
    // on the calling thread alone.
    EventPump pump;
    // A problem that does not fail the build: the work folder that could not
    // be removed, with the reason.
    std::function<void(const QString& message)> warning;
    // Called once the pages are made, with their number, before the build
    // takes the data folder and runs the packer. When it throws (the CLI's
    // --strict refusing skipped entries), the work folder is removed and the
    // exception leaves: no document is made.
    std::function<void(int pages)> pagesMade;
    // Called once, when the build has to wait for another build that holds
    // the data folder's packer and DOCUMENT.DAT.
    std::function<void()> waiting;
    // Takes the finished DataDir/DOCUMENT.DAT to where the user wants it
    // (the save dialog, or the CLI's output). Runs while this build still
    // holds the data folder, so no other build's packer can replace the
    // document before it is delivered.
    std::function<void(const QString& document)> deliver;
};

// Runs one build: creates the work folder, makes the pages, then, holding the
// data folder's lock (builds at the same time take turns here), clears what
// dead builds left in the data folder, runs the packer, removes the work
// folder (also when the packer failed) and calls `deliver`. A build whose
// entries were all skipped fails before the packer. Throws Error when a step
// fails, Cancelled when cancelled (nothing of it is left then). Returns the
// number of pages made.
int makeDocument(const DocumentRequest& request, const DocumentHooks& hooks = {});

// The page options that the settings describe, for the window and the CLI.
PageOptions pageOptionsFrom(const Settings& settings);

} // namespace quorvel
