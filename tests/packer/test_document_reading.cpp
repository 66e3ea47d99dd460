// folvane.exe reading documents: damaged ones are refused by --list,
// --extract and --check without writing anything, and --extract's
// destination rules.
#include "tests/packer/PackerTestKit.h"

#include <QFile>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvel::test;

namespace {

const QString kDocument = QStringLiteral("DOCUMENT.DAT");

// A packed document of two pages, made by the real packer.
QByteArray packedDocument(const QList<QByteArray>& pages)
{
    TempDir work;
    writePages(work.file(QStringLiteral("pages")), pages);
    const ProcessOutcome pack = runPacker({ QStringLiteral("SCES12345"), QStringLiteral("pages") }, work.path());
    if (pack.exitCode != 0)
        throw std::runtime_error("packing failed: " + pack.err.toStdString());
    return readBytes(work.file(kDocument));
}

// Rewrites the header/table CRC so only the check under test can fire.
QByteArray withFreshTableCrc(QByteArray document)
{
    const qsizetype tableEnd = 32 + 20 * qsizetype(le32At(document, 12));
    putLe32(document, 28, crc32Of(document.left(28) + document.mid(32, tableEnd - 32)));
    return document;
}

// Every command that reads a document: each verifies all of it first.
QList<QStringList> readingCommands()
{
    return { { QStringLiteral("--list"), kDocument }, { QStringLiteral("--extract"), kDocument, QStringLiteral("out") },
        { QStringLiteral("--check"), kDocument } };
}

struct Damage {
    const char* name;
    std::function<QByteArray(QByteArray)> apply;
    const char* expectedWords; // part of the message
};

TEST(DocumentReading, DamagedDocumentsAreRefusedWithoutWritingAnything)
{
    const QList<QByteArray> pages = { pngBytes(480, 20), pngBytes(480, 30) };
    const QByteArray good = packedDocument(pages);
    const qsizetype secondPage = 32 + 2 * 20 + pages[0].size();

    const QList<Damage> damages = {
        { "empty file", [](QByteArray) { return QByteArray(); }, "truncated" },
        { "shorter than the header", [](QByteArray d) { return d.left(20); }, "truncated" },
        { "header only", [](QByteArray d) { return d.left(32); }, "does not fit" },
        { "last byte cut", [](QByteArray d) { return d.chopped(1); }, "truncated" },
        { "stray byte appended", [](QByteArray d) { return d + '\0'; }, "stray" },
        { "bad magic", [](QByteArray d) { return d.replace(0, 5, "FVDOX"); }, "magic" },
        { "unknown version", [](QByteArray d) { return withFreshTableCrc((putLe32(d, 8, 2), d)); }, "version" },
        { "absurd page count", [](QByteArray d) { return (putLe32(d, 12, 0xffffffffu), d); }, "does not fit" },
        { "game code damaged", [](QByteArray d) { return withFreshTableCrc(d.replace(16, 1, "s")); }, "game code" },
        { "table byte flipped", [](QByteArray d) { return (d[32 + 20 + 16] = char(d[32 + 20 + 16] ^ 1), d); }, "CRC" },
        { "page byte flipped",
            [secondPage](QByteArray d) { return (d[secondPage + 40] = char(d[secondPage + 40] ^ 0x10), d); }, "CRC" },
        { "overlapping pages",
            [](QByteArray d) { return withFreshTableCrc((putLe64(d, 32 + 20, le64At(d, 32 + 20) - 8), d)); },
            "not where" },
        { "offset past the end",
            [](QByteArray d) { return withFreshTableCrc((putLe64(d, 32 + 20, 0x7fffffffffffffffull), d)); },
            "not where" },
        { "length past the end",
            [](QByteArray d) { return withFreshTableCrc((putLe64(d, 32 + 20 + 8, 0xffffffffffffff00ull), d)); },
            "length" },
        { "entry damaged, CRC stale", [](QByteArray d) { return (putLe64(d, 32 + 20, le64At(d, 32 + 20) + 1), d); },
            "CRC" },
        // A table fault is named before a page fault that comes earlier in the file.
        { "stray byte after a page that is no PNG",
            [](QByteArray d) {
                d[32 + 2 * 20 + 1] = 'X';
                putLe32(d, 32 + 16, crc32Of(d.mid(32 + 2 * 20, qsizetype(le64At(d, 32 + 8)))));
                return withFreshTableCrc(d + '\0');
            },
            "stray" },
        { "page that is no PNG",
            [secondPage](QByteArray d) {
                d[secondPage + 1] = 'X';
                putLe32(d, 32 + 20 + 16, crc32Of(d.mid(secondPage)));
                return withFreshTableCrc(d);
            },
            "not a PNG" },
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        TempDir work;
        writeBytes(work.file(kDocument), damage.apply(good));

        for (const QStringList& arguments : readingCommands()) {
            const ProcessOutcome outcome = runPacker(arguments, work.path());
            EXPECT_FALSE(outcome.crashed);
            EXPECT_EQ(outcome.exitCode, 1);
            EXPECT_TRUE(outcome.out.isEmpty()) << outcome.out.constData();
            EXPECT_TRUE(outcome.err.startsWith("folvane.exe: ")) << outcome.err.constData();
            EXPECT_TRUE(outcome.err.contains(damage.expectedWords)) << outcome.err.constData();
        }
        EXPECT_FALSE(QFile::exists(work.file(QStringLiteral("out"))));
    }
}

// A document written here, not by the packer: header, table, pages.
QByteArray documentOf(const QList<QByteArray>& pages)
{
    QByteArray header = QByteArray("FVDOC\r\n\x1a", 8) + QByteArray(24, '\0');
    putLe32(header, 8, 1);
    putLe32(header, 12, std::uint32_t(pages.size()));
    header.replace(16, 9, "SCES12345");
    QByteArray table(20 * pages.size(), '\0');
    std::uint64_t offset = 32 + std::uint64_t(table.size());
    for (qsizetype i = 0; i < pages.size(); ++i) {
        putLe64(table, 20 * i, offset);
        putLe64(table, 20 * i + 8, std::uint64_t(pages[i].size()));
        putLe32(table, 20 * i + 16, crc32Of(pages[i]));
        offset += std::uint64_t(pages[i].size());
    }
    putLe32(header, 28, crc32Of(header.left(28) + table));
    return header + table + pages.join();
}

// The table is read in blocks of a few thousand entries: faults past the
// first block are found as well, and a good document lists to its end.
TEST(DocumentReading, ManyPagesAreCheckedAcrossTableBlocks)
{
    const QByteArray page = pngBytes(480, 1);
    constexpr qsizetype kPages = 9000;
    const QByteArray good = documentOf(QList<QByteArray>(kPages, page));
    const auto pageAt = [&](qsizetype i) { return 32 + 20 * kPages + i * page.size(); };

    TempDir work;
    writeBytes(work.file(kDocument), good);
    const ProcessOutcome list = runPacker({ QStringLiteral("--list"), kDocument }, work.path());
    ASSERT_EQ(list.exitCode, 0) << list.err.constData();
    EXPECT_EQ(list.out.count('\n'), 2 + kPages);
    EXPECT_TRUE(list.out.endsWith(QStringLiteral("\n8999.png 480x1 %1 bytes\n").arg(page.size()).toUtf8()));
    const ProcessOutcome check = runPacker({ QStringLiteral("--check"), kDocument }, work.path());
    EXPECT_EQ(check.exitCode, 0) << check.err.constData();
    EXPECT_EQ(check.out, QByteArray("DOCUMENT.DAT: good, game code SCES12345, 9000 pages\n"));
    EXPECT_TRUE(check.err.isEmpty());
    saveFuzzSeed(QStringLiteral("document"), QStringLiteral("many-pages.dat"), documentOf({ page, page, page }));

    const QList<Damage> damages = {
        { "overlap in the third block",
            [](QByteArray d) {
                return withFreshTableCrc((putLe64(d, 32 + 20 * 8500, le64At(d, 32 + 20 * 8500) - 1), d));
            },
            "page 8500.png is not where" },
        { "page of the second block is no PNG",
            [&](QByteArray d) {
                d[pageAt(5000) + 2] = 'X';
                putLe32(d, 32 + 20 * 5000 + 16, crc32Of(d.mid(pageAt(5000), page.size())));
                return withFreshTableCrc(d);
            },
            "page 5000.png: not a PNG" },
        { "last page cut", [](QByteArray d) { return d.chopped(3); }, "page 8999.png runs past the end" },
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        writeBytes(work.file(kDocument), damage.apply(good));
        for (const QStringList& arguments : readingCommands()) {
            const ProcessOutcome outcome = runPacker(arguments, work.path());
            EXPECT_EQ(outcome.exitCode, 1);
            EXPECT_TRUE(outcome.out.isEmpty());
            EXPECT_TRUE(outcome.err.contains(damage.expectedWords)) << outcome.err.constData();
        }
        EXPECT_FALSE(QFile::exists(work.file(QStringLiteral("out"))));
    }
}

struct MeasuredRun {
    int exitCode = -1;
    long peakKiB = 0;
    QByteArray err;
};

// Runs folvane.exe as a child of its own, so wait4 gives that child's peak
// resident memory alone.
MeasuredRun runPackerMeasured(const QStringList& arguments, const TempDir& work)
{
    const QByteArray program = packerPath().toLocal8Bit();
    const QByteArray errPath = work.file(QStringLiteral("stderr.txt")).toLocal8Bit();
    std::vector<QByteArray> args = { program };
    for (const QString& argument : arguments)
        args.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const QByteArray dir = work.path().toLocal8Bit();
    posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    MeasuredRun run;
    if (spawned != 0)
        return run;
    int status = 0;
    struct rusage usage { };
    if (::wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKiB = usage.ru_maxrss;
    run.err = readBytes(work.file(QStringLiteral("stderr.txt")));
    return run;
}

// A sparse 1 GiB file whose header declares 50 million pages: the table is
// checked in blocks, so memory stays small however many pages are declared.
TEST(DocumentReading, DeclaredPageCountDoesNotSetTheMemory)
{
    TempDir work;
    QByteArray header = QByteArray("FVDOC\r\n\x1a", 8) + QByteArray(24, '\0');
    putLe32(header, 8, 1);
    putLe32(header, 12, 50'000'000);
    header.replace(16, 9, "SLUS00594");
    putLe32(header, 28, 0x12345678);
    writeBytes(work.file(kDocument), header);
    ASSERT_TRUE(QFile::resize(work.file(kDocument), qint64(1) << 30));

    for (const QStringList& arguments : readingCommands()) {
        SCOPED_TRACE(arguments.first().toStdString());
        const MeasuredRun run = runPackerMeasured(arguments, work);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains("damaged page table (CRC mismatch)")) << run.err.constData();
        // Reading the table whole took 979 MB; the sanitizers' own share
        // stays well below this.
        EXPECT_LT(run.peakKiB, 128 * 1024);
    }
    EXPECT_FALSE(QFile::exists(work.file(QStringLiteral("out"))));
}

TEST(DocumentReading, ExtractWritesIntoAnEmptyFolderOnly)
{
    const QList<QByteArray> pages = { pngBytes(480, 20) };
    TempDir work;
    writeBytes(work.file(kDocument), packedDocument(pages));
    const auto extractTo = [&](const QString& folder) {
        return runPacker({ QStringLiteral("--extract"), kDocument, folder }, work.path());
    };

    QDir().mkpath(work.file(QStringLiteral("empty")));
    ASSERT_EQ(extractTo(QStringLiteral("empty")).exitCode, 0);
    EXPECT_EQ(readBytes(work.file(QStringLiteral("empty/0000.png"))), pages[0]);

    // Now it holds a page: a second extraction must not overwrite it.
    writeBytes(work.file(QStringLiteral("empty/0000.png")), "kept");
    const ProcessOutcome again = extractTo(QStringLiteral("empty"));
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains("not empty")) << again.err.constData();
    EXPECT_EQ(readBytes(work.file(QStringLiteral("empty/0000.png"))), QByteArray("kept"));

    const ProcessOutcome intoFile = extractTo(kDocument);
    EXPECT_EQ(intoFile.exitCode, 1);
    const ProcessOutcome missingParent = extractTo(QStringLiteral("no/such/parent"));
    EXPECT_EQ(missingParent.exitCode, 1);
    EXPECT_FALSE(QFile::exists(work.file(QStringLiteral("no"))));
}

TEST(DocumentReading, ExtractRefusesAFolderThatIsASymbolicLink)
{
    TempDir work;
    writeBytes(work.file(kDocument), packedDocument({ pngBytes(480, 20) }));
    QDir().mkpath(work.file(QStringLiteral("elsewhere")));
    ASSERT_TRUE(QFile::link(work.file(QStringLiteral("elsewhere")), work.file(QStringLiteral("link"))));
    ASSERT_TRUE(QFile::link(work.file(QStringLiteral("gone")), work.file(QStringLiteral("dangling"))));
    // A trailing slash or "." resolves through the link; still refused.
    for (const char* folder : { "link", "link/", "link/.", "link//./", "dangling", "dangling/" }) {
        SCOPED_TRACE(folder);
        const ProcessOutcome outcome
            = runPacker({ QStringLiteral("--extract"), kDocument, QString::fromLatin1(folder) }, work.path());
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_TRUE(outcome.err.contains("is a symbolic link")) << outcome.err.constData();
        EXPECT_TRUE(QDir(work.file(QStringLiteral("elsewhere"))).isEmpty());
        EXPECT_TRUE(QFileInfo(work.file(QStringLiteral("link"))).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(work.file(QStringLiteral("gone"))));
    }
}

TEST(DocumentReading, MissingOrOddInputFilesAreRefused)
{
    TempDir work;
    QDir().mkpath(work.file(QStringLiteral("folder")));
    for (const QString& input : { QStringLiteral("missing.dat"), QStringLiteral("folder") }) {
        SCOPED_TRACE(input.toStdString());
        const ProcessOutcome outcome = runPacker({ QStringLiteral("--list"), input }, work.path());
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_TRUE(outcome.err.startsWith("folvane.exe: ")) << outcome.err.constData();
    }
}

} // namespace
