// Messages on one line whatever a name holds, the data folder without HOME,
// and a move to another filesystem, also one killed half way.
#include "core/DataDir.h"
#include "core/DisplayText.h"
#include "core/Error.h"
#include "core/FileIO.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

TEST(Messages, ControlCharactersInNamesAreEscaped)
{
    const struct {
        QString raw;
        QString shown;
    } cases[] = {
        { QStringLiteral("/tmp/plain name.png"), QStringLiteral("/tmp/plain name.png") },
        { QStringLiteral("/tmp/a\nb.png"), QStringLiteral("/tmp/a\\nb.png") },
        { QStringLiteral("tab\there\rcr"), QStringLiteral("tab\\there\\rcr") },
        { QStringLiteral("esc\x1b[31mred"), QStringLiteral("esc\\x1b[31mred") },
        { QStringLiteral("del\x7f"), QStringLiteral("del\\x7f") },
        { QString(QChar(0x9c)) + QStringLiteral("c1"), QStringLiteral("\\x9cc1") },
        { QStringLiteral("line") + QChar(0x2028) + QStringLiteral("sep"), QStringLiteral("line\\u2028sep") },
        { QStringLiteral("Müll ✓"), QStringLiteral("Müll ✓") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(displayPath(c.raw), c.shown);
        // Every message is kept on one line, whichever way the name got in.
        const Error error(QStringLiteral("Datei %1 kann nicht geöffnet werden.").arg(c.raw));
        EXPECT_EQ(error.message(), QStringLiteral("Datei %1 kann nicht geöffnet werden.").arg(c.shown));
        EXPECT_EQ(QString::fromStdString(error.what()), error.message());
    }
}

TEST(Messages, BytesThatAreNotUtf8AreShownAsEscapes)
{
    const struct {
        QByteArray raw;
        QString shown;
    } cases[] = {
        { "bad\xff.png", QStringLiteral("bad\\xff.png") },
        { "M\xc3\xbcll \xe2\x9c\x93", QStringLiteral("Müll ✓") },
        { "latin1 M\xfcll", QStringLiteral("latin1 M\\xfcll") },
        { "cut \xe2\x9c", QStringLiteral("cut \\xe2\\x9c") },
        { "overlong \xc0\xaf", QStringLiteral("overlong \\xc0\\xaf") },
        { "surrogate \xed\xa0\x80", QStringLiteral("surrogate \\xed\\xa0\\x80") },
        { "past max \xf4\x90\x80\x80", QStringLiteral("past max \\xf4\\x90\\x80\\x80") },
        { "max \xf4\x8f\xbf\xbf", QStringLiteral("max ") + QString::fromUcs4(U"\U0010FFFF") },
        { "new\nline\xfe", QStringLiteral("new\\nline\\xfe") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(displayBytes(c.raw), c.shown) << c.raw.toHex().constData();
}

class Environment {
public:
    explicit Environment(const char* name)
        : name_(name)
        , had_(qEnvironmentVariableIsSet(name))
        , value_(qgetenv(name))
    {
    }
    ~Environment()
    {
        if (had_)
            qputenv(name_, value_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray value_;
};

TEST(DataDir, WithoutHomeOrXdgDataHomeTheAccountsHomeIsUsed)
{
    const Environment home("HOME");
    const Environment xdg("XDG_DATA_HOME");
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    const QString accountHome = QDir::cleanPath(QFile::decodeName(account->pw_dir));
    for (const char* value : { static_cast<const char*>(nullptr), "", "relative/home" }) {
        SCOPED_TRACE(value ? value : "(unset)");
        qunsetenv("XDG_DATA_HOME");
        if (value)
            qputenv("HOME", value);
        else
            qunsetenv("HOME");
        EXPECT_EQ(SpecialFolderPath(SpecialFolder::ApplicationData), accountHome + QStringLiteral("/.local/share"));
        EXPECT_NE(dataDirectory(), QStringLiteral("/Quorvel"));
    }
}

// A folder on another filesystem than the temporary folder, or empty.
QString otherFilesystem(const QString& from)
{
    struct stat a {
    }, b {};
    if (::stat(QFile::encodeName(from).constData(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
        return {};
    return QStringLiteral("/dev/shm");
}

// A source here and a target folder on another filesystem, for the copy path
// of a move; the test is skipped where there is no second filesystem.
class MoveAcrossFilesystems : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString shm = otherFilesystem(here.path());
        if (shm.isEmpty())
            GTEST_SKIP() << "no second filesystem at /dev/shm";
        there = std::make_unique<QTemporaryDir>(shm + QStringLiteral("/quorvel-move-XXXXXX"));
        ASSERT_TRUE(there->isValid());
        // Larger than one copy step, not a multiple of it.
        document = QByteArray((3 << 20) + 123, '\0');
        for (qsizetype i = 0; i < document.size(); ++i)
            document[i] = char((i * 131) >> 7);
        source = here.file(QStringLiteral("DOCUMENT.DAT"));
        target = there->filePath(QStringLiteral("out.dat"));
        writeBytes(source, document);
        writeBytes(target, "old");
    }

    QStringList targetFolder() const { return QDir(there->path()).entryList(QDir::Files | QDir::Hidden); }

    TempDir here;
    std::unique_ptr<QTemporaryDir> there;
    QByteArray document;
    QString source;
    QString target;
};

TEST_F(MoveAcrossFilesystems, CopiesReplacesAndRemovesTheSource)
{
    // The unnamed file where the filesystem has one, and the named fallback.
    for (const CopyTemporary temporary : { CopyTemporary::UnnamedWherePossible, CopyTemporary::Named }) {
        SCOPED_TRACE(int(temporary));
        writeBytes(source, document);
        writeBytes(target, "old");
        moveFileReplacing(source, QFile::encodeName(target), target, temporary);
        EXPECT_EQ(readBytes(target), document);
        EXPECT_FALSE(QFileInfo::exists(source));
        EXPECT_EQ(targetFolder(), QStringList { QStringLiteral("out.dat") });
        EXPECT_EQ(QFileInfo(target).permissions() & QFileDevice::WriteOther, 0);

        // A source that cannot be read stays, and the target keeps its bytes.
        const QString fifo = here.file(QStringLiteral("fifo"));
        ::unlink(QFile::encodeName(fifo).constData());
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        EXPECT_THROW(moveFileReplacing(fifo, QFile::encodeName(target), target, temporary), Error);
        EXPECT_TRUE(QFileInfo::exists(fifo));
        EXPECT_EQ(readBytes(target), document);
        EXPECT_EQ(targetFolder(), QStringList { QStringLiteral("out.dat") });
    }
}

void killOnFileSizeLimit(int)
{
    ::kill(::getpid(), SIGKILL);
}

TEST_F(MoveAcrossFilesystems, AProcessKilledWhileCopyingLeavesNoTemporaryBesideTheTarget)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The second 1 MiB block is past the limit: the kernel stops the
        // write with SIGXFSZ, which kills the child outright, mid-copy.
        const rlimit limit { 1 << 20, 1 << 20 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, killOnFileSizeLimit);
        try {
            moveFileReplacing(source, target);
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(targetFolder(), QStringList { QStringLiteral("out.dat") });
    EXPECT_EQ(readBytes(target), QByteArray("old"));
    EXPECT_EQ(readBytes(source), document);
}

} // namespace
