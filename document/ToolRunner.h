// Starting the packer and waiting for it, and removing a work folder.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace quorvel {

// Called about every 100 ms while a started program runs (the GUI handles
// its pending events there).
using EventPump = std::function<void()>;

struct RunResult {
    enum class Stage { Started, StartFailed, Exited, NoExitCode };
    Stage stage = Stage::StartFailed;
    int exitCode = -1; // meaningful for Exited
    qint64 processId = 0; // the started process, for Started and after waiting
    QString error; // for StartFailed and NoExitCode
};

// Starts `program` directly with `arguments` (no shell), in `workingDir`
// (empty: the current directory), without a console window (standard input
// from /dev/null). A program name without "/" is looked up in PATH; a
// relative path is taken from the current directory, not from `workingDir`.
// With `wait` it blocks until the program ends, calling `pump` between waits
// of at most 100 ms without spinning. Without `wait` it returns Started at
// once and the child is reaped in the background, so no zombie stays.
RunResult runProgram(const QString& program, const QStringList& arguments, const QString& workingDir, bool wait,
    const EventPump& pump = {});

// The classic contract on top of runProgram: the exit code when it waited, 0
// when it started without waiting, -1 when the start failed or no exit code
// could be read (a crash by signal counts as none). `verb` must be "open" and
// `showMode` is ignored: programs started here have no window of their own.
int RunAndWait(const QString& verb, const QString& program, const QStringList& arguments, const QString& workingDir,
    unsigned short showMode, bool wait, const EventPump& pump = {});

// Deletes a folder tree without following symbolic links out of it: a link
// inside, or the path itself when it is a link, is removed as a link. A path
// ending in "." or ".." is refused. Returns false and fills `error` (the
// first few entries that stayed, with the reason) when something stays.
bool RemoveFolderTree(const QString& path, QString* error = nullptr);

} // namespace quorvel
