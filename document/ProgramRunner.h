// Starting a program (the packer) and waiting for it. Written on fork and
// exec rather than QProcess because Qt 6.4's QProcess hands every descriptor
// not marked close-on-exec to the child and reports a failed start only in
// its own words, without the errno and the failed step that our messages name.
#pragma once

#include <QByteArray>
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
    // With `wait`: what the program wrote to its standard error, at most
    // kCapturedErrorBytes (the start; the rest is read and dropped).
    QByteArray errorOutput;
};

constexpr qsizetype kCapturedErrorBytes = 4096;

// What a started program gets beyond its arguments.
struct ChildOptions {
    // A descriptor of ours that stays open in the program (so a lock held
    // through it lasts while the program lives); -1 for none.
    int inheritedFd = -1;
    // The program is killed when the thread that started it ends (with this
    // process, also by SIGKILL), so it never works on for a caller that is gone.
    bool dieWithParent = false;
};

// Starts `program` directly with `arguments` (no shell), in `workingDir`
// (empty: the current directory), without a console window (standard input
// from /dev/null). A program name without "/" is looked up in PATH; a
// relative path is taken from the current directory, not from `workingDir`.
// With `wait` it blocks until the program ends (Exited with its exit code, or
// NoExitCode after a crash by signal), calling `pump` between waits of at
// most 100 ms without spinning. While it waits it reads the program's standard
// error from a pipe into `errorOutput`, so a program that writes much never
// blocks. When `pump` throws (the wait was cancelled) the program is killed
// and reaped before the exception leaves. Without `wait` it returns Started at once and
// the child is reaped in the background, so no zombie stays. `verb` must be
// "open" (any other gives StartFailed); `showMode` is ignored: programs
// started here have no window of their own.
RunResult RunAndWait(const QString& verb, const QString& program, const QStringList& arguments,
    const QString& workingDir, unsigned short showMode, bool wait, const EventPump& pump = {},
    const ChildOptions& child = {});

} // namespace quorvel
