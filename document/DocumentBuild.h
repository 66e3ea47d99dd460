// The steps of one document build around the pages: the game code, the work
// folder, the packer and the move of its DOCUMENT.DAT. The window and the CLI
// call these in the same order.
#pragma once

#include "document/ProgramRunner.h"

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

// DataDir/GameCode, or DataDir/GameCode(n) with the smallest n from 1 up
// whose name no file or folder bears.
QString chooseWorkDir(const QString& dataDir, const QString& gameCode);

// Identifies one state of a file, so a build can tell whether its packer
// wrote DOCUMENT.DAT anew or left an older one in place.
struct FileStamp {
    bool exists = false;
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
// document.
void runPacker(const QString& packerPath, const QString& gameCode, const QString& workDir, const QString& dataDir,
    const EventPump& pump = {});

// Moves DataDir/DOCUMENT.DAT to `target`, replacing a file there atomically.
// A target that is that very file is left as it is. Throws Error with the
// reason on failure; the document then stays in `dataDir`.
void deliverDocument(const QString& dataDir, const QString& target);

} // namespace quorvel
