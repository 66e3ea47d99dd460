#include "document/ProgramRunner.h"

#include "core/FileIO.h"
#include "core/UniqueFd.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quorvel {

namespace {

constexpr int kWaitSliceMs = 100;
constexpr int kChildFailureExit = 127;

// ---- starting a program ----------------------------------------------------

// What the child reports through the exec-error pipe when it cannot start.
struct ChildFailure {
    enum Step : int { WorkingDir = 1, StandardInput, StandardError, Exec } step;
    int errnoValue;
};

[[noreturn]] void reportChildFailure(int pipeFd, ChildFailure::Step step)
{
    const ChildFailure failure { step, errno };
    [[maybe_unused]] const ssize_t written = ::write(pipeFd, &failure, sizeof failure);
    ::_exit(kChildFailureExit);
}

// Runs in the forked child: only async-signal-safe calls from here on.
[[noreturn]] void execChild(const char* path, char* const* argv, const char* workingDir, int pipeFd, int errorFd,
    const ChildOptions& child, pid_t parent)
{
    if (child.dieWithParent) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) // the parent died before the line above
            ::_exit(kChildFailureExit);
    }
    if (errorFd >= 0 && ::dup2(errorFd, STDERR_FILENO) < 0)
        reportChildFailure(pipeFd, ChildFailure::StandardError);
    if (workingDir && ::chdir(workingDir) != 0)
        reportChildFailure(pipeFd, ChildFailure::WorkingDir);
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull < 0 || ::dup2(devNull, STDIN_FILENO) < 0)
        reportChildFailure(pipeFd, ChildFailure::StandardInput);
    if (devNull != STDIN_FILENO)
        ::close(devNull);
    // No descriptor of ours leaks into the program; the pipe closes on exec.
    ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
    if (child.inheritedFd >= 0 && ::fcntl(child.inheritedFd, F_SETFD, 0) != 0)
        reportChildFailure(pipeFd, ChildFailure::Exec);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    ::sigprocmask(SIG_SETMASK, &noSignals, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(path, argv, environ);
    reportChildFailure(pipeFd, ChildFailure::Exec);
}

QString startFailure(const QString& program, const QString& reason)
{
    return QStringLiteral("Cannot start %1: %2").arg(program, reason);
}

QString describeChildFailure(const ChildFailure& failure, const QString& workingDir)
{
    const QString reason = systemReason(failure.errnoValue);
    switch (failure.step) {
    case ChildFailure::WorkingDir:
        return QStringLiteral("working directory %1: %2").arg(workingDir, reason);
    case ChildFailure::StandardInput:
        return QStringLiteral("/dev/null: %1").arg(reason);
    case ChildFailure::StandardError:
        return QStringLiteral("standard error: %1").arg(reason);
    case ChildFailure::Exec:
        break;
    }
    return reason;
}

// The file to execute: a name without "/" is looked up in PATH, a relative
// path is made absolute against our current directory (the child changes
// into the working directory before it executes).
QString resolveProgram(const QString& program)
{
    if (program.contains(QLatin1Char('/')))
        return QFileInfo(program).absoluteFilePath();
    return QStandardPaths::findExecutable(program);
}

bool waitForChildBlocking(pid_t pid, int* status)
{
    while (::waitpid(pid, status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Reaps a child that nobody waits for, so it leaves no zombie behind.
void reapInBackground(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        waitForChildBlocking(pid, &status);
    }).detach();
}

// ---- waiting ---------------------------------------------------------------

enum class SliceResult { Ended, Running, Failed };

// The read end of the child's standard error: keeps the first
// kCapturedErrorBytes and drops the rest, so the child never blocks on it.
class ErrorCapture {
public:
    explicit ErrorCapture(UniqueFd fd)
        : fd_(std::move(fd))
    {
    }
    int fd() const { return fd_.get(); }
    // Reads what is there now; closes the pipe at its end.
    void drain()
    {
        char buffer[4096];
        while (fd_.valid()) {
            const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                    fd_.reset();
                return;
            }
            const qsizetype room = kCapturedErrorBytes - text_.size();
            text_.append(buffer, std::min<qsizetype>(room, n));
        }
    }
    QByteArray take() { return std::move(text_); }

private:
    UniqueFd fd_;
    QByteArray text_;
};

// Waits up to one slice for the child, reading its standard error meanwhile;
// reaps it when it ended.
SliceResult waitSlice(pid_t pid, int pidFd, ErrorCapture& capture, int* status)
{
    if (pidFd >= 0) {
        pollfd entries[2] = { { pidFd, POLLIN, 0 }, { capture.fd(), POLLIN, 0 } };
        const int ready = ::poll(entries, capture.fd() >= 0 ? 2 : 1, kWaitSliceMs);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            return SliceResult::Running;
        if (ready < 0)
            return SliceResult::Failed;
        if (entries[1].revents != 0)
            capture.drain();
        if (entries[0].revents == 0)
            return SliceResult::Running;
        return waitForChildBlocking(pid, status) ? SliceResult::Ended : SliceResult::Failed;
    }
    // Without process descriptors: look, wait one slice on the pipe, look again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const pid_t done = ::waitpid(pid, status, WNOHANG);
        if (done == pid)
            return SliceResult::Ended;
        if (done < 0 && errno != EINTR)
            return SliceResult::Failed;
        if (attempt == 0) {
            pollfd entry { capture.fd(), POLLIN, 0 };
            if (::poll(&entry, capture.fd() >= 0 ? 1 : 0, kWaitSliceMs) > 0)
                capture.drain();
        }
    }
    return SliceResult::Running;
}

int openProcessFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

RunResult waitForExit(pid_t pid, const QString& program, ErrorCapture& capture, const EventPump& pump)
{
    RunResult result;
    result.processId = pid;
    UniqueFd pidFd(openProcessFd(pid));
    int status = 0;
    SliceResult slice = SliceResult::Running;
    try {
        while ((slice = waitSlice(pid, pidFd.get(), capture, &status)) == SliceResult::Running) {
            if (pump)
                pump();
        }
    } catch (...) {
        // Cancelled: the program must not outlive the wait for it.
        ::kill(pid, SIGKILL);
        waitForChildBlocking(pid, &status);
        throw;
    }
    // What the program wrote just before it ended; a descendant that keeps
    // the pipe open does not hold us here.
    capture.drain();
    result.errorOutput = capture.take();
    if (slice == SliceResult::Failed) {
        const int err = errno;
        result.stage = RunResult::Stage::NoExitCode;
        result.error = QStringLiteral("Cannot read the exit code of %1: %2").arg(program, systemReason(err));
        return result;
    }
    if (WIFEXITED(status)) {
        result.stage = RunResult::Stage::Exited;
        result.exitCode = WEXITSTATUS(status);
    } else {
        const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        result.stage = RunResult::Stage::NoExitCode;
        result.error = QStringLiteral("%1 was ended by signal %2 (%3)")
                           .arg(program)
                           .arg(signal)
                           .arg(QString::fromLocal8Bit(::strsignal(signal)));
    }
    return result;
}

// Starts the program and, with `wait`, waits for it; see RunAndWait.
RunResult runProgram(const QString& program, const QStringList& arguments, const QString& workingDir, bool wait,
    const EventPump& pump, const ChildOptions& child)
{
    RunResult result;
    const QString path = resolveProgram(program);
    if (path.isEmpty()) {
        result.error = startFailure(program, systemReason(ENOENT));
        return result;
    }

    // Everything the child needs is prepared before fork.
    const QByteArray nativePath = QFile::encodeName(path);
    const QByteArray nativeWorkingDir = QFile::encodeName(workingDir);
    std::vector<QByteArray> nativeArguments { QFile::encodeName(program) };
    for (const QString& argument : arguments)
        nativeArguments.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : nativeArguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        result.error = startFailure(program, systemReason(errno));
        return result;
    }
    UniqueFd readEnd(errorPipe[0]);
    UniqueFd writeEnd(errorPipe[1]);
    // The child's standard error, read while we wait for it.
    UniqueFd stderrRead;
    UniqueFd stderrWrite;
    if (wait) {
        int stderrPipe[2];
        if (::pipe2(stderrPipe, O_CLOEXEC) != 0) {
            result.error = startFailure(program, systemReason(errno));
            return result;
        }
        stderrRead.reset(stderrPipe[0]);
        stderrWrite.reset(stderrPipe[1]);
        ::fcntl(stderrRead.get(), F_SETFL, O_NONBLOCK);
    }

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        result.error = startFailure(program, systemReason(errno));
        return result;
    }
    if (pid == 0)
        execChild(nativePath.constData(), argv.data(), workingDir.isEmpty() ? nullptr : nativeWorkingDir.constData(),
            writeEnd.get(), stderrWrite.get(), child, parent);
    stderrWrite.reset();

    // The pipe reaches end-of-file when exec succeeded and carries the
    // failure when it did not.
    writeEnd.reset();
    ChildFailure failure {};
    ssize_t received;
    do {
        received = ::read(readEnd.get(), &failure, sizeof failure);
    } while (received < 0 && errno == EINTR);
    if (received != 0) {
        int status = 0;
        waitForChildBlocking(pid, &status);
        result.error = startFailure(program,
            received == ssize_t(sizeof failure) ? describeChildFailure(failure, workingDir)
                                                : QStringLiteral("the child process failed before exec"));
        return result;
    }

    if (!wait) {
        reapInBackground(pid);
        result.stage = RunResult::Stage::Started;
        result.processId = pid;
        return result;
    }
    ErrorCapture capture(std::move(stderrRead));
    return waitForExit(pid, program, capture, pump);
}

} // namespace

RunResult RunAndWait(const QString& verb, const QString& program, const QStringList& arguments,
    const QString& workingDir, unsigned short showMode, bool wait, const EventPump& pump, const ChildOptions& child)
{
    (void)showMode; // no program started here opens a window of its own
    if (verb != QLatin1String("open")) {
        RunResult result;
        result.error
            = startFailure(program, QStringLiteral("the verb \"%1\" is not supported, only \"open\"").arg(verb));
        return result;
    }
    return runProgram(program, arguments, workingDir, wait, pump, child);
}

} // namespace quorvel
