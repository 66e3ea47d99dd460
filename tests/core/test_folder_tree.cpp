// RemoveFolderTree on real folder trees: everything inside goes, symbolic
// links are removed as links and never followed, and what stays is reported.
#include "core/FolderTree.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

void makeFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    writeBytes(path, bytes);
}

bool existsAsEntry(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

TEST(RemoveFolderTree, RemovesANestedTree)
{
    TempDir dir;
    const QString root = dir.file(QStringLiteral("SLUS00594(1)"));
    makeFile(root + QStringLiteral("/0000.png"));
    makeFile(root + QStringLiteral("/.hidden"));
    makeFile(root + QStringLiteral("/a/b/c/deep.txt"));
    QDir().mkpath(root + QStringLiteral("/empty/also-empty"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + QStringLiteral("/a/fifo")).constData(), 0600), 0);
    QFile::setPermissions(root + QStringLiteral("/0000.png"), QFile::ReadOwner); // read-only file, writable folder

    QString error = QStringLiteral("stale");
    EXPECT_TRUE(RemoveFolderTree(root, &error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(existsAsEntry(root));
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
}

TEST(RemoveFolderTree, RemovesLinksInsideWithoutFollowingThem)
{
    TempDir dir;
    const QString outside = dir.file(QStringLiteral("outside"));
    makeFile(outside + QStringLiteral("/precious.txt"), "keep me");
    makeFile(dir.file(QStringLiteral("lone.txt")), "keep me too");
    const QString root = dir.file(QStringLiteral("work"));
    QDir().mkpath(root + QStringLiteral("/sub"));
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/to-folder")));
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("lone.txt")), root + QStringLiteral("/sub/to-file")));
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("nowhere")), root + QStringLiteral("/dangling")));

    QString error;
    EXPECT_TRUE(RemoveFolderTree(root, &error)) << error.toStdString();
    EXPECT_FALSE(existsAsEntry(root));
    EXPECT_EQ(readBytes(outside + QStringLiteral("/precious.txt")), QByteArray("keep me"));
    EXPECT_EQ(readBytes(dir.file(QStringLiteral("lone.txt"))), QByteArray("keep me too"));
}

// The path itself being a link to a folder: the link goes, the folder it
// points to keeps its contents, with or without a trailing slash.
TEST(RemoveFolderTree, PathThatIsALinkLosesOnlyTheLink)
{
    for (const QString& suffix : { QString(), QStringLiteral("/"), QStringLiteral("//") }) {
        SCOPED_TRACE(suffix.toStdString());
        TempDir dir;
        const QString target = dir.file(QStringLiteral("target"));
        makeFile(target + QStringLiteral("/inside/page.png"), "keep");
        const QString link = dir.file(QStringLiteral("link"));
        ASSERT_TRUE(QFile::link(target, link));

        QString error;
        EXPECT_TRUE(RemoveFolderTree(link + suffix, &error)) << error.toStdString();
        EXPECT_FALSE(existsAsEntry(link));
        EXPECT_EQ(readBytes(target + QStringLiteral("/inside/page.png")), QByteArray("keep"));
    }
}

TEST(RemoveFolderTree, MissingOrUnremovablePathsAreRefused)
{
    TempDir dir;
    makeFile(dir.file(QStringLiteral("keep.txt")));
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const QString& path : { dir.file(QStringLiteral("missing")), QString(), QStringLiteral("."),
             QStringLiteral("./"), QStringLiteral(".."), dir.path() + QStringLiteral("/.") }) {
        SCOPED_TRACE(path.toStdString());
        QString error;
        EXPECT_FALSE(RemoveFolderTree(path, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    QDir::setCurrent(saved);
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("keep.txt"))));
}

// Keeps one file from being deleted: a read-only folder for ordinary users;
// for root, whom permissions do not stop, the file's immutable flag.
class UndeletableFile {
public:
    explicit UndeletableFile(const QString& file)
        : file_(file)
        , folder_(QFileInfo(file).path())
    {
        if (::geteuid() != 0) {
            active_ = ::chmod(QFile::encodeName(folder_).constData(), 0555) == 0;
            return;
        }
        active_ = setImmutable(true);
    }
    ~UndeletableFile()
    {
        if (!active_)
            return;
        if (::geteuid() != 0)
            ::chmod(QFile::encodeName(folder_).constData(), 0755);
        else
            setImmutable(false);
    }
    bool active() const { return active_; }

private:
    bool setImmutable(bool on)
    {
        const int fd = ::open(QFile::encodeName(file_).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QString file_;
    QString folder_;
    bool active_ = false;
};

TEST(RemoveFolderTree, ReportsWhatStays)
{
    TempDir dir;
    const QString root = dir.file(QStringLiteral("work"));
    const QString stuck = root + QStringLiteral("/locked/stuck.png");
    makeFile(stuck);
    makeFile(root + QStringLiteral("/free/0000.png"));
    makeFile(root + QStringLiteral("/0001.png"));
    UndeletableFile guard(stuck);
    if (!guard.active())
        GTEST_SKIP() << "cannot make a file undeletable here";

    QString error;
    EXPECT_FALSE(RemoveFolderTree(root, &error));
    EXPECT_TRUE(error.contains(stuck)) << error.toStdString();
    EXPECT_TRUE(QFile::exists(stuck));
    // Everything else went.
    EXPECT_FALSE(existsAsEntry(root + QStringLiteral("/free")));
    EXPECT_FALSE(existsAsEntry(root + QStringLiteral("/0001.png")));
}

} // namespace
