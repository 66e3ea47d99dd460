// The last game code in the XDG state folder, and where the crash-restore
// project lies.
#include "core/DataDir.h"
#include "project/LastGameCode.h"
#include "project/Project.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Sets an environment variable (or unsets it, for nullopt) for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<QByteArray>& value)
        : name_(name)
        , old_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        set(value);
    }
    ~ScopedEnv() { set(old_); }

private:
    void set(const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }
    const char* name_;
    std::optional<QByteArray> old_;
};

TEST(LastGameCode, IsRememberedInAPrivateStateFolder)
{
    TempDir dir;
    const ScopedEnv state("XDG_STATE_HOME", QFile::encodeName(dir.file(QStringLiteral("state"))));
    EXPECT_EQ(readLastGameCode(), std::nullopt);
    ASSERT_TRUE(writeLastGameCode(QStringLiteral("SLUS00594")));
    EXPECT_EQ(lastGameCodePath(), dir.file(QStringLiteral("state/quorvel/last-game-code")));
    EXPECT_EQ(readBytes(lastGameCodePath()), "SLUS00594\n");
    EXPECT_EQ(QFileInfo(dir.file(QStringLiteral("state/quorvel"))).permissions() & 0x0077, 0);
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(dir.file(QStringLiteral("state"))).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(readLastGameCode(), QStringLiteral("SLUS00594"));
    ASSERT_TRUE(writeLastGameCode(QStringLiteral("SCES12345")));
    EXPECT_EQ(readLastGameCode(), QStringLiteral("SCES12345"));

    // A malformed code is not written.
    for (const char* code : { "", "SLUS0059", "slus00594", "SLUS00594X", "SLU500594" })
        EXPECT_FALSE(writeLastGameCode(QString::fromLatin1(code))) << code;
    EXPECT_EQ(readLastGameCode(), QStringLiteral("SCES12345"));
}

TEST(LastGameCode, AbsentOrDamagedStateGivesNothing)
{
    TempDir dir;
    const ScopedEnv state("XDG_STATE_HOME", QFile::encodeName(dir.path()));
    const QString path = dir.file(QStringLiteral("quorvel/last-game-code"));
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("quorvel"))));
    for (const QByteArray& bytes : { QByteArray("SLUS0059"), QByteArray("SLUS00594 SLUS00595"),
             QByteArray("SLUS\xff"
                        "0594"),
             QByteArray(100, 'A'), QByteArray("\0SLUS00594", 10) }) {
        writeBytes(path, bytes);
        EXPECT_EQ(readLastGameCode(), std::nullopt) << bytes.toStdString();
    }
    writeBytes(path, "  SLUS00594\r\n");
    EXPECT_EQ(readLastGameCode(), QStringLiteral("SLUS00594"));

    // A folder in the file's place: nothing read, nothing written.
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_EQ(readLastGameCode(), std::nullopt);
    EXPECT_FALSE(writeLastGameCode(QStringLiteral("SLUS00594")));

    // A file in the state folder's place.
    const ScopedEnv blocked("XDG_STATE_HOME", QFile::encodeName(dir.file(QStringLiteral("file"))));
    writeBytes(dir.file(QStringLiteral("file")), "x");
    EXPECT_FALSE(writeLastGameCode(QStringLiteral("SLUS00594")));
    EXPECT_EQ(readLastGameCode(), std::nullopt);
}

TEST(StateFiles, FoldersFollowTheXdgVariablesAndHome)
{
    TempDir dir;
    const ScopedEnv home("HOME", QFile::encodeName(dir.path()));
    {
        const ScopedEnv relative("XDG_STATE_HOME", QByteArray("relative/state"));
        EXPECT_EQ(stateDirectory(), dir.file(QStringLiteral(".local/state/quorvel")));
        ASSERT_TRUE(writeLastGameCode(QStringLiteral("SLPS01234")));
        EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral(".local/state/quorvel/last-game-code"))));
    }
    {
        const ScopedEnv unset("XDG_STATE_HOME", std::nullopt);
        EXPECT_EQ(readLastGameCode(), QStringLiteral("SLPS01234"));
    }
    const ScopedEnv data("XDG_DATA_HOME", QFile::encodeName(dir.file(QStringLiteral("data"))));
    EXPECT_EQ(autosaveProjectPath(), dir.file(QStringLiteral("data/Quorvel/autosave.quorvel")));
}

} // namespace
