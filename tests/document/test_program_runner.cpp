// Starting programs with RunAndWait: exit codes, failed starts,
// waiting with the event pump, working directory and arguments. The started
// programs are small /bin/sh scripts written into temporary folders.
#include "document/ProgramRunner.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QString kOpen = QStringLiteral("open");
constexpr unsigned short kHidden = 0;

// Runs and waits, as the build does.
RunResult runAndWait(
    const QString& program, const QString& workingDir, const QStringList& arguments = {}, const EventPump& pump = {})
{
    return RunAndWait(kOpen, program, arguments, workingDir, kHidden, true, pump);
}

QString writeScript(const TempDir& dir, const QString& name, const QByteArray& body)
{
    const QString path = dir.file(name);
    writeBytes(path, "#!/bin/sh\n" + body + "\n");
    QFile::setPermissions(
        path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    return path;
}

// Polls for a condition for up to ten seconds; for effects of programs that
// run on without us waiting for them.
template <typename Condition> bool eventually(Condition condition)
{
    for (int i = 0; i < 200; ++i) {
        if (condition())
            return true;
        QThread::msleep(50);
    }
    return condition();
}

TEST(ProgramRunner, ReturnsTheExitCodeWhenItWaits)
{
    TempDir dir;
    for (int code : { 0, 3, 255 }) {
        SCOPED_TRACE(code);
        const QString script
            = writeScript(dir, QStringLiteral("exit%1.sh").arg(code), "exit " + QByteArray::number(code));
        const RunResult result = runAndWait(script, dir.path());
        EXPECT_EQ(result.stage, RunResult::Stage::Exited);
        EXPECT_EQ(result.exitCode, code);
    }
}

TEST(ProgramRunner, ProgramEndedBySignalHasNoExitCode)
{
    TempDir dir;
    const QString script = writeScript(dir, QStringLiteral("killed.sh"), "kill -KILL $$");
    const RunResult result = runAndWait(script, dir.path());
    EXPECT_EQ(result.stage, RunResult::Stage::NoExitCode);
    EXPECT_TRUE(result.error.contains(QStringLiteral("signal 9"))) << result.error.toStdString();
}

TEST(ProgramRunner, FailedStartsAreReported)
{
    TempDir dir;
    writeBytes(dir.file(QStringLiteral("not-executable.sh")), "#!/bin/sh\nexit 0\n");
    QDir().mkpath(dir.file(QStringLiteral("a-folder")));
    const QString good = writeScript(dir, QStringLiteral("good.sh"), "exit 0");
    struct Case {
        const char* name;
        QString program;
        QString workingDir;
    };
    const QList<Case> cases = {
        { "missing program", dir.file(QStringLiteral("missing.exe")), dir.path() },
        { "not executable", dir.file(QStringLiteral("not-executable.sh")), dir.path() },
        { "a folder", dir.file(QStringLiteral("a-folder")), dir.path() },
        { "unknown bare name", QStringLiteral("no-such-program-quorvel"), dir.path() },
        { "missing working folder", good, dir.file(QStringLiteral("gone")) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool wait : { true, false }) {
            const RunResult result = RunAndWait(kOpen, c.program, {}, c.workingDir, kHidden, wait);
            EXPECT_EQ(result.stage, RunResult::Stage::StartFailed);
            EXPECT_TRUE(result.error.startsWith(QStringLiteral("Cannot start %1: ").arg(c.program)))
                << result.error.toStdString();
        }
    }
}

TEST(ProgramRunner, OnlyTheOpenVerbStartsAnything)
{
    TempDir dir;
    const QString script = writeScript(dir, QStringLiteral("touch.sh"), "touch ran");
    const RunResult refused = RunAndWait(QStringLiteral("print"), script, {}, dir.path(), kHidden, true);
    EXPECT_EQ(refused.stage, RunResult::Stage::StartFailed);
    EXPECT_EQ(refused.error,
        QStringLiteral("Cannot start %1: the verb \"print\" is not supported, only \"open\"").arg(script));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("ran"))));
    EXPECT_EQ(runAndWait(script, dir.path()).exitCode, 0);
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("ran"))));
}

// The program waits for a file that the test creates only after RunAndWait
// has returned, so a runner that waited would leave "finished" missing.
TEST(ProgramRunner, WithoutWaitingReturnsAtOnceAndLeavesNoZombie)
{
    TempDir dir;
    const QString script = writeScript(dir, QStringLiteral("later.sh"),
        "i=0\n"
        "while [ ! -e go ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
        "[ -e go ] && echo done > finished");
    const RunResult result = RunAndWait(kOpen, script, {}, dir.path(), kHidden, false);
    ASSERT_EQ(result.stage, RunResult::Stage::Started);
    ASSERT_GT(result.processId, 0);
    writeBytes(dir.file(QStringLiteral("go")), "");
    EXPECT_TRUE(eventually([&] { return QFile::exists(dir.file(QStringLiteral("finished"))); }));
    // Reaped: a zombie would still answer to signal 0.
    EXPECT_TRUE(eventually([&] { return ::kill(pid_t(result.processId), 0) != 0 && errno == ESRCH; }));
}

TEST(ProgramRunner, PumpRunsRepeatedlyWhileTheProgramRuns)
{
    TempDir dir;
    const QString script = writeScript(dir, QStringLiteral("sleep.sh"), "sleep 0.5\nexit 7");
    int pumps = 0;
    const RunResult result = runAndWait(script, dir.path(), {}, [&] { ++pumps; });
    EXPECT_EQ(result.stage, RunResult::Stage::Exited);
    EXPECT_EQ(result.exitCode, 7);
    EXPECT_GE(pumps, 3);
}

TEST(ProgramRunner, AnExceptionFromThePumpKillsAndReapsTheProgram)
{
    TempDir dir;
    const QString script
        = writeScript(dir, QStringLiteral("sleep.sh"), "echo $$ > pid.tmp && mv pid.tmp pid\nexec sleep 60");
    const QString pidFile = dir.file(QStringLiteral("pid"));
    EXPECT_THROW(runAndWait(script, dir.path(), {},
                     [&] {
                         if (QFileInfo(pidFile).size() > 0)
                             throw std::runtime_error("cancelled");
                     }),
        std::runtime_error);
    const pid_t pid = pid_t(readBytes(pidFile).trimmed().toInt());
    ASSERT_GT(pid, 0);
    // Killed and reaped before the exception left: no such process now.
    EXPECT_NE(::kill(pid, 0), 0);
    EXPECT_EQ(errno, ESRCH);
}

TEST(ProgramRunner, CapturesTheStartOfStandardErrorWithoutBlockingAChattyProgram)
{
    TempDir dir;
    struct Case {
        const char* name;
        QByteArray body;
        QByteArray expected; // the start of what is captured
        qsizetype size;
    };
    const QByteArray quiet = "exit 0";
    const QByteArray oneLine = "echo 'folvane.exe: page 0000.png: CRC mismatch' >&2\nexit 1";
    // 1 MiB, far beyond a pipe's buffer: a reader that waited for the exit would hang.
    const QByteArray chatty = "echo first >&2\nhead -c 1048576 /dev/zero | tr '\\0' x >&2\nexit 2";
    const Case cases[] = {
        { "nothing", quiet, "", 0 },
        { "one line", oneLine, "folvane.exe: page 0000.png: CRC mismatch\n", 41 },
        { "a megabyte", chatty, "first\nxxxx", kCapturedErrorBytes },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString script = writeScript(dir, QString::fromLatin1(c.name).replace(' ', '_') + ".sh", c.body);
        const RunResult result = runAndWait(script, dir.path());
        EXPECT_EQ(result.stage, RunResult::Stage::Exited);
        EXPECT_TRUE(result.errorOutput.startsWith(c.expected)) << result.errorOutput.left(80).constData();
        EXPECT_EQ(result.errorOutput.size(), c.size);
    }
}

TEST(ProgramRunner, RunsInTheWorkingDirectoryWithStandardInputFromNull)
{
    TempDir dir;
    TempDir elsewhere;
    const QString script = writeScript(dir, QStringLiteral("where.sh"),
        "pwd -P > where.txt\n"
        "readlink /proc/$$/fd/0 > stdin.txt");
    ASSERT_EQ(runAndWait(script, elsewhere.path()).exitCode, 0);
    EXPECT_EQ(readBytes(elsewhere.file(QStringLiteral("where.txt"))).trimmed(),
        QFileInfo(elsewhere.path()).canonicalFilePath().toUtf8());
    EXPECT_EQ(readBytes(elsewhere.file(QStringLiteral("stdin.txt"))).trimmed(), QByteArray("/dev/null"));
}

// A relative program path names a file from the caller's current folder, not
// from the working directory the program starts in.
TEST(ProgramRunner, RelativeProgramPathIsResolvedBeforeChangingFolder)
{
    TempDir here;
    TempDir workingDir;
    writeScript(here, QStringLiteral("tool.sh"), "touch ran");
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(here.path()));
    const RunResult result = runAndWait(QStringLiteral("./tool.sh"), workingDir.path());
    QDir::setCurrent(saved);
    EXPECT_EQ(result.exitCode, 0) << result.error.toStdString();
    EXPECT_TRUE(QFile::exists(workingDir.file(QStringLiteral("ran"))));
}

TEST(ProgramRunner, ArgumentsArriveUnchangedAndNoShellSeesThem)
{
    TempDir dir;
    const QString script = writeScript(dir, QStringLiteral("args.sh"), "printf '%s\\0' \"$@\" > args.bin");
    const QStringList arguments = { QStringLiteral("SLES12345"), QStringLiteral("SLES12345(3)"),
        QStringLiteral("two words"), QStringLiteral("$(touch pwned)"),
        QStringLiteral("`touch pwned`; touch pwned && echo | cat > pwned"), QStringLiteral("*"),
        QStringLiteral("'single' \"double\" \\back"), QString(), QStringLiteral("tab\there\nnewline") };
    ASSERT_EQ(runAndWait(script, dir.path(), arguments).exitCode, 0);
    QList<QByteArray> received = readBytes(dir.file(QStringLiteral("args.bin"))).split('\0');
    ASSERT_FALSE(received.isEmpty());
    received.removeLast(); // after the last terminator
    QStringList decoded;
    for (const QByteArray& argument : received)
        decoded.append(QString::fromUtf8(argument));
    EXPECT_EQ(decoded, arguments);
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("pwned"))));
}

TEST(ProgramRunner, OurOpenFilesDoNotLeakIntoTheProgram)
{
    TempDir dir;
    writeBytes(dir.file(QStringLiteral("private-marker")), "");
    const int leaky = ::open(QFile::encodeName(dir.file(QStringLiteral("private-marker"))).constData(), O_RDONLY);
    ASSERT_GE(leaky, 0);
    const QString script = writeScript(
        dir, QStringLiteral("fds.sh"), "for f in /proc/$$/fd/*; do readlink \"$f\"; done > fds.txt\nexit 0");
    const RunResult result = runAndWait(script, dir.path());
    ::close(leaky);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_FALSE(readBytes(dir.file(QStringLiteral("fds.txt"))).contains("private-marker"));
}

} // namespace
