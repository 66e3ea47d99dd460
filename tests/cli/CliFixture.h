// quorvel-cli run as a real program in tests: a data folder of its own, a
// copy of the program beside a stand-in packer, pictures made on the spot.
#pragma once

#include "tests/support/StandInPacker.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/types.h>

namespace quorvel::test {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class Cli : public ::testing::Test {
protected:
    // The data folder in `home`, and no session.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")); // for quorvel
        // As for a root login without a session: Qt would warn about it.
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        return environment;
    }
    CliRun run(const QStringList& arguments, const QString& program = binDir() + QStringLiteral("/quorvel-cli"),
        const QString& workingDir = QString())
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(workingDir);
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(120000));
        return { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError()) };
    }
    QString picture(const QString& name, QSize size, const char* format = nullptr)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(10, 120, 200));
        const QString path = sources.file(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    QSize pageSize(const QString& folder, int pageNo)
    {
        const QString path = folder + QStringLiteral("/%1.png").arg(pageNo, 4, 10, QLatin1Char('0'));
        return QImage(path).size();
    }

    TempDir home;
    TempDir sources;
    TempDir out;
};

class CliBuild : public Cli {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::copy(binDir() + QStringLiteral("/quorvel-cli"), cli()));
        QFile::setPermissions(cli(), QFile::ReadOwner | QFile::ExeOwner);
    }
    QString cli() const { return program.file(QStringLiteral("quorvel-cli")); }
    QStringList workFolders() const
    {
        return QDir(home.file(QStringLiteral("Quorvel"))).entryList({ QStringLiteral("SLUS*") }, QDir::Dirs);
    }

    // The stand-in packer's script line that writes its process id, once whole, to records/pid.
    QString packerPidLine() const
    {
        return QStringLiteral("echo $$ > '%1/pid.tmp' && mv '%1/pid.tmp' '%1/pid'\n").arg(records.path());
    }
    // Starts quorvel-cli and waits until its packer has written its id (see
    // packerPidLine); the packer's id, 0 when it never came.
    pid_t startUntilThePackerRuns(QProcess& process, const QStringList& arguments)
    {
        const QString pidFile = records.file(QStringLiteral("pid"));
        QFile::remove(pidFile);
        process.setProcessEnvironment(environment());
        process.start(cli(), arguments);
        for (int i = 0; i < 1200 && QFileInfo(pidFile).size() == 0; ++i)
            QThread::msleep(25);
        return pid_t(readBytes(pidFile).trimmed().toInt());
    }

    // Sends `signal` to the run and checks that it stopped as a cancelled build does.
    static void expectStoppedBy(QProcess& process, int signal)
    {
        ASSERT_EQ(::kill(pid_t(process.processId()), signal), 0);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 128 + signal);
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()),
            QStringLiteral("quorvel-cli: The build was cancelled.\n"));
    }

    TempDir program;
    TempDir records;
};

} // namespace quorvel::test
