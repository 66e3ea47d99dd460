// The archive reader on archives of each kind made here with libarchive's
// writer: members in natural order from memory, nothing written anywhere
// whatever the names say, and each refused member named with its reason.
#include "archives/ArchiveReader.h"
#include "core/Error.h"
#include "tests/support/ArchiveFiles.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

struct Read {
    QStringList taken; // names, in the order handed out
    QList<QByteArray> bytes;
    QStringList skipped;
};

Read readWith(const QString& path, const ArchiveLimits& limits = {})
{
    Read read;
    ArchiveCallbacks callbacks;
    callbacks.wanted = [](const QString& name) {
        return name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) || name.endsWith(QLatin1String(".txt"));
    };
    callbacks.take = [&](ArchiveMember member) {
        EXPECT_EQ(member.position, read.taken.size() + read.skipped.size());
        read.taken << member.name;
        read.bytes << member.bytes;
    };
    callbacks.skipped = [&](const QString& message) { read.skipped << message; };
    readArchive(path, callbacks, limits);
    return read;
}

QString saved(const TempDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.file(name);
    writeBytes(path, bytes);
    return path;
}

// In the archive's own order: far from natural order, with a folder, a
// member that is no entry and mixed case.
std::vector<ArchiveItem> unorderedItems()
{
    return {
        { "page10.png", "ten" },
        { "sub/", {}, AE_IFDIR },
        { "sub/page1.png", "sub one" },
        { "Page2.png", "two" },
        { "readme.nfo", "not an entry" },
        { "page1.png", "one" },
        { "notes.txt", "text" },
    };
}

const QStringList kNaturalOrder { QStringLiteral("notes.txt"), QStringLiteral("page1.png"), QStringLiteral("Page2.png"),
    QStringLiteral("page10.png"), QStringLiteral("sub/page1.png") };

TEST(ArchiveReader, EveryKindGivesItsMembersInNaturalOrder)
{
    const struct {
        ArchiveKind kind;
        const char* name;
    } kinds[] = {
        { ArchiveKind::Zip, "book.cbz" },
        { ArchiveKind::SevenZip, "book.7z" },
        { ArchiveKind::Tar, "book.tar" },
        { ArchiveKind::TarGz, "book.tar.gz" },
        { ArchiveKind::TarXz, "book.tar.xz" },
        { ArchiveKind::TarZst, "book.tar.zst" },
        { ArchiveKind::TarBz2, "book.cbt" },
    };
    TempDir dir;
    for (const auto& kind : kinds) {
        const QString path = saved(dir, QString::fromUtf8(kind.name), makeArchive(kind.kind, unorderedItems()));
        saveFuzzSeed(QStringLiteral("archive"), QString::fromUtf8(kind.name), readBytes(path));
        const Read read = readWith(path);
        EXPECT_EQ(read.taken, kNaturalOrder) << kind.name;
        EXPECT_EQ(read.bytes, (QList<QByteArray> { "text", "one", "two", "ten", "sub one" })) << kind.name;
        EXPECT_TRUE(read.skipped.isEmpty()) << kind.name << ": " << read.skipped.join('\n').toStdString();
    }
}

TEST(ArchiveReader, KeepsNaturalOrderWhenLittleMayBeKept)
{
    // Reversed in the archive and nothing may be kept: one pass per member.
    std::vector<ArchiveItem> items;
    for (int n = 12; n >= 1; --n)
        items.push_back({ "p" + std::to_string(n) + ".png", QByteArray(100, char('a' + n)) });
    TempDir dir;
    const QString path = saved(dir, QStringLiteral("reversed.tar.gz"), makeArchive(ArchiveKind::TarGz, items));
    ArchiveLimits limits;
    limits.keptBytes = 150;
    const Read read = readWith(path, limits);
    ASSERT_EQ(read.taken.size(), 12);
    for (int n = 1; n <= 12; ++n) {
        EXPECT_EQ(read.taken[n - 1], QStringLiteral("p%1.png").arg(n));
        EXPECT_EQ(read.bytes[n - 1], QByteArray(100, char('a' + n)));
    }
}

TEST(ArchiveReader, ClimbingAbsoluteAndLinkedNamesReachNothingOnDisk)
{
    TempDir dir;
    const QString inner = dir.file(QStringLiteral("a/b"));
    QDir().mkpath(inner);
    for (ArchiveKind kind : { ArchiveKind::Tar, ArchiveKind::Zip }) {
        std::vector<ArchiveItem> items {
            { "../../climbed.png", "up" },
            { "/tmp/quorvel-absolute-member.png", "absolute" },
            { "./x/../../dot.png", "dots" },
            { "link.png", {}, AE_IFLNK, "/etc/passwd" },
        };
        if (kind == ArchiveKind::Tar) // zip keeps no FIFOs
            items.push_back({ "fifo.png", {}, AE_IFIFO });
        const QString path
            = inner + (kind == ArchiveKind::Tar ? QStringLiteral("/evil.tar") : QStringLiteral("/evil.zip"));
        writeBytes(path, makeArchive(kind, items));
        const auto before = folderSnapshot(dir.path());
        const Read read = readWith(path);
        EXPECT_EQ(folderSnapshot(dir.path()), before);
        EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/quorvel-absolute-member.png")));
        // Taken from memory, under the names as written.
        EXPECT_EQ(read.taken,
            (QStringList { QStringLiteral("/tmp/quorvel-absolute-member.png"), QStringLiteral("./x/../../dot.png"),
                QStringLiteral("../../climbed.png") }));
        EXPECT_EQ(read.bytes, (QList<QByteArray> { "absolute", "dots", "up" }));
        const QString skipped = read.skipped.join(QLatin1Char('\n'));
        EXPECT_TRUE(skipped.contains(QStringLiteral("link.png: a link; links are not followed")))
            << skipped.toStdString();
        if (kind == ArchiveKind::Tar) {
            EXPECT_TRUE(skipped.contains(QStringLiteral("fifo.png: not a regular file"))) << skipped.toStdString();
        }
    }
}

TEST(ArchiveReader, RefusesABombWhileItArrivesAndGoesOn)
{
    TempDir dir;
    const std::vector<ArchiveItem> items {
        { "a.png", "before" },
        { "bomb.png", {}, AE_IFREG, {}, std::int64_t(80) << 20 },
        { "c.png", "after" },
    };
    const QString path = saved(dir, QStringLiteral("bomb.tar.zst"), makeArchive(ArchiveKind::TarZst, items));
    ASSERT_LT(QFileInfo(path).size(), 80 * 1024); // over a thousand to one
    const Read read = readWith(path);
    EXPECT_EQ(read.taken, (QStringList { QStringLiteral("a.png"), QStringLiteral("c.png") }));
    ASSERT_EQ(read.skipped.size(), 1);
    EXPECT_EQ(read.skipped[0],
        QStringLiteral("bomb.png: expands to more than 1000 times its compressed size; refused as a bomb"));
}

TEST(ArchiveReader, SkipsEncryptedMembersAndArchivesInside)
{
    TempDir dir;
    const QByteArray innerZip = makeArchive(ArchiveKind::Zip, { { "deep.png", "deep" } });
    const QString nested = saved(dir, QStringLiteral("outer.zip"),
        makeArchive(ArchiveKind::Zip, { { "inner.cbz", innerZip }, { "page.png", "page" } }));
    Read read = readWith(nested);
    EXPECT_EQ(read.taken, QStringList { QStringLiteral("page.png") });
    EXPECT_EQ(read.skipped, QStringList { QStringLiteral("inner.cbz: an archive inside an archive is not read") });

    const QString locked = saved(dir, QStringLiteral("locked.zip"),
        makeArchive(ArchiveKind::Zip, { { "secret.png", "secret" } }, "zip:encryption=zipcrypt", "pass"));
    read = readWith(locked);
    EXPECT_TRUE(read.taken.isEmpty());
    EXPECT_EQ(read.skipped, QStringList { QStringLiteral("secret.png: encrypted") });
}

TEST(ArchiveReader, DamagedArchivesGiveWhatTheyCanAndSaySo)
{
    TempDir dir;
    std::vector<ArchiveItem> items;
    for (int n = 1; n <= 6; ++n) {
        QByteArray noise(40000, Qt::Uninitialized);
        for (qsizetype i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + n * 104729) >> 3); // compresses poorly
        items.push_back({ "p" + std::to_string(n) + ".png", noise });
    }
    for (const auto& [kind, name] : { std::pair { ArchiveKind::TarGz, "cut.tar.gz" },
             std::pair { ArchiveKind::Zip, "cut.zip" }, std::pair { ArchiveKind::SevenZip, "cut.7z" } }) {
        const QByteArray whole = makeArchive(kind, items);
        const QString path = saved(dir, QString::fromUtf8(name), whole.left(whole.size() / 2));
        saveFuzzSeed(QStringLiteral("archive"), QString::fromUtf8(name), readBytes(path));
        try {
            const Read read = readWith(path);
            EXPECT_LT(read.taken.size(), 6) << name;
            ASSERT_FALSE(read.skipped.isEmpty()) << name;
            // The caller names the archive; the message names the member.
            EXPECT_FALSE(read.skipped.last().contains(path)) << read.skipped.last().toStdString();
            EXPECT_TRUE(read.skipped.last().contains(QStringLiteral(".png"))) << read.skipped.last().toStdString();
        } catch (const Error& error) {
            // Nothing could be listed: the archive is refused as a whole.
            EXPECT_FALSE(error.message().contains(path)) << error.message().toStdString();
            EXPECT_FALSE(error.message().isEmpty());
        }
    }
    const QString garbage = saved(dir, QStringLiteral("garbage.zip"), QByteArray(5000, 'x'));
    EXPECT_THROW(readWith(garbage), Error);
}

TEST(ArchiveReader, RefusesAnArchiveWithTooManyMembers)
{
    std::vector<ArchiveItem> items;
    for (int n = 0; n < 6; ++n)
        items.push_back({ "m" + std::to_string(n) + ".png", "x" });
    TempDir dir;
    const QString path = saved(dir, QStringLiteral("many.zip"), makeArchive(ArchiveKind::Zip, items));
    ArchiveLimits limits;
    limits.maxMembers = 5;
    try {
        readWith(path, limits);
        ADD_FAILURE() << "not refused";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), QStringLiteral("has more than 5 members; the archive is not read"));
    }
}

TEST(ArchiveReader, TellsTheArchiveExtensions)
{
    for (const char* name : { "a.zip", "a.CBZ", "a.7z", "a.cb7", "a.tar", "a.tar.gz", "a.tgz", "a.tar.xz", "a.tar.zst",
             "a.tar.bz2", "a.cbt", "a.rar", "a.cbr", "dir/x.Tar.Gz" })
        EXPECT_TRUE(isArchivePath(QString::fromUtf8(name))) << name;
    for (const char* name : { "a.png", "a.gz", "zip", ".zip", "a.zip/b.png", "a.txt" })
        EXPECT_FALSE(isArchivePath(QString::fromUtf8(name))) << name;
}

} // namespace
