// Our packer folvane.exe: its file names, where it lies, and one run of it
// that turns a work folder of pages into DOCUMENT.DAT, with its failures
// told in words.
#pragma once

#include "core/CancelCheck.h"
#include "document/ProgramRunner.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quorvel {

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

inline QString packerMissingMessage()
{
    return QStringLiteral("folvane.exe or cygwin1.dll not found! Please reinstall!");
}

// The folder holding the packer and its runtime library: `programDir` itself
// (a build tree), else an installation's private folder relative to it
// (bin/../libexec/quorvel); empty when neither holds both files.
QString findPackerDir(const QString& programDir);

struct PackerRun {
    QString packerPath;
    QString gameCode;
    QString workDir; // the page folder, inside dataDir
    QString dataDir; // where the packer runs and leaves DOCUMENT.DAT
    QStringList pageSources; // pageSources[n] made page n, for the packer's messages
    int inheritedFd = -1; // kept open in the packer (the build's lock), or -1
};

// Runs the packer on GAMECODE and the work folder's bare name in the data
// folder, and checks that it made a new DOCUMENT.DAT. The packer dies with
// this process. Throws Error when it could not start, exited with a non-zero
// code or by a signal, or left no new document; the packer's own words (its
// standard error, on one line) follow the sentence, and a page it names is
// followed by the entry that made it. When `cancelled` says so the packer is
// killed and Cancelled thrown.
void runPacker(const PackerRun& run, const EventPump& pump = {}, const CancelCheck& cancelled = {});

// The packer's standard error as words for a message: one line, with the
// entry that made each page it names (see runPacker); empty when it said nothing.
QString packerReason(const QByteArray& errorOutput, const QStringList& pageSources);

} // namespace quorvel
