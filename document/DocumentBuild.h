// One document build, shared by the window and the CLI: the game code, the
// work folder, the pages, the packer, the removal of the work folder, and the
// move of the finished DOCUMENT.DAT to where the user wants it.
#pragma once

#include "core/CancelCheck.h"
#include "document/ProgramRunner.h"
#include "pages/PageProduction.h"
#include "settings/Settings.h"

#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace quorvel {

// The twelve prefixes of the game-code list, in order ("SLPS" twice).
const QStringList& gameCodePrefixes();

// A full game code: one of the prefixes followed by five digits.
bool isValidGameCode(const QString& code);

// The packer and the name of its output.
inline QString packerFileName()
{
    return QStringLiteral("folvane.exe");
}
inline QString packerRuntimeFileName()
{
    return QStringLiteral("cygwin1.dll");
}
inline QString documentFileName()
{
    return QStringLiteral("DOCUMENT.DAT");
}

// Creates the work folder DataDir/GameCode, or DataDir/GameCode(n) with the
// smallest n from 1 up whose name no file or folder bears. Each name is taken
// in one atomic step (a mkdir that fails when the name exists), so builds
// running at the same time never share a folder. Throws Error with the
// system's reason when no folder can be made.
QString createWorkDir(const QString& dataDir, const QString& gameCode);

// Refuses, with Error, an output path that is one of the entries (the same
// path, or the same file through another name): the document must never
// replace a source.
void refuseOutputAmongEntries(const QString& output, const QStringList& entries);

// Refuses, with Error, an output path whose folder is missing, is no folder
// or cannot be written.
void checkOutputFolder(const QString& output);

// Identifies one state of a file, so a build can tell whether its packer
// wrote DOCUMENT.DAT anew or left an older one in place.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    long long changeSeconds = 0;
    long changeNanoseconds = 0;
    long long size = 0;

    static FileStamp of(const QString& path);
    bool operator==(const FileStamp&) const = default;
};

// Runs the packer `packerPath` on GAMECODE and the work folder's bare name in
// `dataDir`, and checks that it made a new DOCUMENT.DAT. Throws Error when it
// could not start, exited with a non-zero code or by a signal, or left no new
// document; the packer's own words (its standard error, on one line) follow
// the sentence, and a page it names is followed by the entry that made it
// (`pageSources[n]` made page n). When `cancelled` says so the packer is
// killed and Error(cancelledMessage()) thrown.
void runPacker(const QString& packerPath, const QString& gameCode, const QString& workDir, const QString& dataDir,
    const EventPump& pump = {}, const QStringList& pageSources = {}, const CancelCheck& cancelled = {});

// The packer's standard error as words for a message: one line, with the
// entry that made each page it names (see runPacker); empty when it said nothing.
QString packerReason(const QByteArray& errorOutput, const QStringList& pageSources);

// What a finished build made, for the window's strip: "N pages made, M
// entries skipped", with "page" and "entry" for a count of one.
QString buildSummary(int pagesMade, int entriesSkipped);

// The page options that the settings describe, for the window and the CLI.
PageOptions pageOptionsFrom(const Settings& settings);

// True when the packer and its runtime library both lie, as files, in `folder`.
bool packerFilesPresent(const QString& folder);

inline QString packerMissingMessage()
{
    return QStringLiteral("folvane.exe or cygwin1.dll not found! Please reinstall!");
}

// The folder holding the packer and its runtime library: `programDir` itself
// (a build tree), else an installation's private folder relative to it
// (bin/../libexec/quorvel); empty when neither holds both files.
QString findPackerDir(const QString& programDir);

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
// data folder's lock (builds at the same time take turns here), runs the
// packer, removes the work folder (also when the packer failed) and calls
// `deliver`. A build whose entries were all skipped fails before the packer.
// Throws Error when a step fails. Returns the number of pages made.
int makeDocument(const DocumentRequest& request, const DocumentHooks& hooks = {});

// Moves DataDir/DOCUMENT.DAT to `target`, replacing a file there atomically.
// A target that is that very file is left as it is. Throws Error with the
// reason on failure; the document then stays in `dataDir`.
void deliverDocument(const QString& dataDir, const QString& target);

} // namespace quorvel
