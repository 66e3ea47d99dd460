// folvane.exe packing a page folder: round trip through --list and
// --extract, the file layout, and every refusal leaving DOCUMENT.DAT alone.
#include "tests/packer/PackerTestKit.h"

#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

using namespace quorvel::test;

namespace {

const QString kGameCode = QStringLiteral("SLUS00594");
const QString kFolder = QStringLiteral("SLUS00594(3)"); // a work folder that took a suffix

QList<QByteArray> samplePages()
{
    return { pngBytes(480, 1), pngBytes(480, 480, QImage::Format_ARGB32, qRgba(10, 20, 30, 128)),
        pngBytes(480, 123, QImage::Format_Indexed8), pngBytes(480, 77, QImage::Format_Grayscale8) };
}

void expectOneLineError(const ProcessOutcome& outcome)
{
    EXPECT_TRUE(outcome.err.startsWith("folvane.exe: ")) << outcome.err.constData();
    EXPECT_EQ(outcome.err.count('\n'), 1) << outcome.err.constData();
}

TEST(Packing, RoundTripKeepsEveryPageByteForByte)
{
    TempDir work;
    const QList<QByteArray> pages = samplePages();
    writePages(work.file(kFolder), pages);

    const ProcessOutcome pack = runPacker({ kGameCode, kFolder }, work.path());
    ASSERT_EQ(pack.exitCode, 0) << pack.err.constData();
    EXPECT_TRUE(pack.err.isEmpty());
    EXPECT_EQ(entriesOf(work.path()), QStringList({ QStringLiteral("DOCUMENT.DAT"), kFolder }));

    const ProcessOutcome list = runPacker({ QStringLiteral("--list"), QStringLiteral("DOCUMENT.DAT") }, work.path());
    ASSERT_EQ(list.exitCode, 0) << list.err.constData();
    QByteArray expectedListing = "Game code: SLUS00594\nPages: 4\n";
    const int heights[] = { 1, 480, 123, 77 };
    for (int i = 0; i < pages.size(); ++i)
        expectedListing += QStringLiteral("%1.png 480x%2 %3 bytes\n")
                               .arg(i, 4, 10, QLatin1Char('0'))
                               .arg(heights[i])
                               .arg(pages[i].size())
                               .toUtf8();
    EXPECT_EQ(list.out, expectedListing);

    const ProcessOutcome extract = runPacker(
        { QStringLiteral("--extract"), QStringLiteral("DOCUMENT.DAT"), QStringLiteral("out") }, work.path());
    ASSERT_EQ(extract.exitCode, 0) << extract.err.constData();
    const QStringList names = entriesOf(work.file(QStringLiteral("out")));
    ASSERT_EQ(names, entriesOf(work.file(kFolder)));
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_EQ(readBytes(work.file(QStringLiteral("out/") + names[i])), pages[i]) << names[i].toStdString();
}

// Reads the document with the layout written out in docs/document-format.md.
TEST(Packing, LayoutFollowsTheDocumentedFormat)
{
    TempDir work;
    const QList<QByteArray> pages = samplePages();
    writePages(work.file(kFolder), pages);
    ASSERT_EQ(runPacker({ kGameCode, kFolder }, work.path()).exitCode, 0);
    const QByteArray document = readBytes(work.file(QStringLiteral("DOCUMENT.DAT")));

    ASSERT_GE(document.size(), 32);
    EXPECT_EQ(document.left(8), QByteArray("FVDOC\r\n\x1a"));
    EXPECT_EQ(le32At(document, 8), 1u);
    ASSERT_EQ(le32At(document, 12), std::uint32_t(pages.size()));
    EXPECT_EQ(document.mid(16, 9), kGameCode.toLatin1());
    EXPECT_EQ(document.mid(25, 3), QByteArray(3, '\0'));
    const qsizetype tableEnd = 32 + 20 * pages.size();
    EXPECT_EQ(le32At(document, 28), crc32Of(document.left(28) + document.mid(32, tableEnd - 32)));

    std::uint64_t offset = std::uint64_t(tableEnd);
    for (int i = 0; i < pages.size(); ++i) {
        const qsizetype entry = 32 + 20 * i;
        EXPECT_EQ(le64At(document, entry), offset);
        EXPECT_EQ(le64At(document, entry + 8), std::uint64_t(pages[i].size()));
        EXPECT_EQ(le32At(document, entry + 16), crc32Of(pages[i]));
        EXPECT_EQ(document.mid(qsizetype(offset), pages[i].size()), pages[i]);
        offset += std::uint64_t(pages[i].size());
    }
    EXPECT_EQ(offset, std::uint64_t(document.size()));
}

TEST(Packing, ReplacesAnEarlierDocumentWithFreshPermissions)
{
    TempDir work;
    writeBytes(work.file(QStringLiteral("DOCUMENT.DAT")), "left by a cancelled save");
    writePages(work.file(kFolder), { pngBytes(480, 10) });

    ASSERT_EQ(runPacker({ kGameCode, kFolder }, work.path()).exitCode, 0);
    EXPECT_TRUE(readBytes(work.file(QStringLiteral("DOCUMENT.DAT"))).startsWith("FVDOC"));
    // Not the 0600 of a temporary file: others may read it as with any new file.
    EXPECT_TRUE(QFile::permissions(work.file(QStringLiteral("DOCUMENT.DAT"))) & QFileDevice::ReadOther);
}

TEST(Packing, EmptyFolderGivesADocumentWithoutPages)
{
    TempDir work;
    QDir().mkpath(work.file(kFolder));
    ASSERT_EQ(runPacker({ kGameCode, kFolder }, work.path()).exitCode, 0);
    EXPECT_EQ(readBytes(work.file(QStringLiteral("DOCUMENT.DAT"))).size(), 32);

    const ProcessOutcome list = runPacker({ QStringLiteral("--list"), QStringLiteral("DOCUMENT.DAT") }, work.path());
    EXPECT_EQ(list.out, QByteArray("Game code: SLUS00594\nPages: 0\n"));
    ASSERT_EQ(
        runPacker({ QStringLiteral("--extract"), QStringLiteral("DOCUMENT.DAT"), QStringLiteral("out") }, work.path())
            .exitCode,
        0);
    EXPECT_TRUE(entriesOf(work.file(QStringLiteral("out"))).isEmpty());
}

// Page 10000 is the first with five digits; 10001 pages of one small PNG.
TEST(Packing, PageNumbersGrowPastFourDigits)
{
    TempDir work;
    const QByteArray page = pngBytes(480, 1);
    QDir().mkpath(work.file(kFolder));
    for (int i = 0; i <= 10000; ++i)
        writeBytes(work.file(kFolder + QStringLiteral("/%1.png").arg(i, 4, 10, QLatin1Char('0'))), page);
    ASSERT_TRUE(QFile::exists(work.file(kFolder + QStringLiteral("/10000.png"))));

    ASSERT_EQ(runPacker({ kGameCode, kFolder }, work.path()).exitCode, 0);
    const ProcessOutcome list = runPacker({ QStringLiteral("--list"), QStringLiteral("DOCUMENT.DAT") }, work.path());
    ASSERT_EQ(list.exitCode, 0);
    EXPECT_TRUE(list.out.contains("\n9999.png 480x1 "));
    EXPECT_TRUE(list.out.endsWith(QStringLiteral("\n10000.png 480x1 %1 bytes\n").arg(page.size()).toUtf8()));
}

// The folder itself may be named with trailing slashes and dots.
TEST(Packing, FolderNamedWithATrailingSlashOrDotIsPacked)
{
    for (const QString& suffix : { QStringLiteral("/"), QStringLiteral("/."), QStringLiteral("//./") }) {
        SCOPED_TRACE(suffix.toStdString());
        TempDir work;
        writePages(work.file(kFolder), { pngBytes(480, 10) });
        const ProcessOutcome pack = runPacker({ kGameCode, kFolder + suffix }, work.path());
        EXPECT_EQ(pack.exitCode, 0) << pack.err.constData();
        EXPECT_TRUE(QFile::exists(work.file(QStringLiteral("DOCUMENT.DAT"))));
    }
}

struct Refusal {
    const char* name;
    QString gameCode;
    QString folder;
    std::function<void(const TempDir&)> prepare;
};

void goodPages(const TempDir& work)
{
    writePages(work.file(kFolder), { pngBytes(480, 40), pngBytes(480, 50) });
}

void linkToGoodPages(const TempDir& work)
{
    goodPages(work);
    QFile::link(work.file(kFolder), work.file(QStringLiteral("link")));
}

// A good first page followed by a bad one, so the refusal comes after the
// packer has started writing.
std::function<void(const TempDir&)> badSecondPage(QByteArray bytes)
{
    return [bytes](const TempDir& work) { writePages(work.file(kFolder), { pngBytes(480, 40), bytes }); };
}

QByteArray corruptIdatCrc()
{
    QByteArray png = pngBytes(480, 30);
    const qsizetype idat = png.indexOf("IDAT");
    png[idat + 6] = char(png[idat + 6] ^ 0x40);
    return png;
}

TEST(Packing, RefusalsLeaveTheEarlierDocumentUntouched)
{
    const QList<Refusal> refusals = {
        { "game code too short", QStringLiteral("SLUS0059"), kFolder, goodPages },
        { "game code lower case", QStringLiteral("slus00594"), kFolder, goodPages },
        { "game code letter in digits", QStringLiteral("SLUS0059A"), kFolder, goodPages },
        { "game code too long", QStringLiteral("SLUS005944"), kFolder, goodPages },
        { "missing folder", kGameCode, QStringLiteral("NOPE"), goodPages },
        { "folder is a file", kGameCode, QStringLiteral("plain"),
            [](const TempDir& work) { writeBytes(work.file(QStringLiteral("plain")), pngBytes(480, 4)); } },
        { "folder is a symbolic link", kGameCode, QStringLiteral("link"), linkToGoodPages },
        // A trailing slash or "." resolves through the link; still refused.
        { "symbolic link with a slash", kGameCode, QStringLiteral("link/"), linkToGoodPages },
        { "symbolic link with a dot", kGameCode, QStringLiteral("link/."), linkToGoodPages },
        { "symbolic link with slashes and dots", kGameCode, QStringLiteral("link//./"), linkToGoodPages },
        { "stray file", kGameCode, kFolder,
            [](const TempDir& work) {
                goodPages(work);
                writeBytes(work.file(kFolder + QStringLiteral("/notes.txt")), "hello");
            } },
        { "gap in the numbers", kGameCode, kFolder,
            [](const TempDir& work) {
                QDir().mkpath(work.file(kFolder));
                writeBytes(work.file(kFolder + QStringLiteral("/0000.png")), pngBytes(480, 4));
                writeBytes(work.file(kFolder + QStringLiteral("/0002.png")), pngBytes(480, 4));
            } },
        { "no page 0000", kGameCode, kFolder,
            [](const TempDir& work) {
                QDir().mkpath(work.file(kFolder));
                writeBytes(work.file(kFolder + QStringLiteral("/0001.png")), pngBytes(480, 4));
            } },
        { "extra leading zero", kGameCode, kFolder,
            [](const TempDir& work) {
                writePages(work.file(kFolder), { pngBytes(480, 4) });
                writeBytes(work.file(kFolder + QStringLiteral("/00001.png")), pngBytes(480, 4));
            } },
        { "upper-case extension", kGameCode, kFolder,
            [](const TempDir& work) {
                QDir().mkpath(work.file(kFolder));
                writeBytes(work.file(kFolder + QStringLiteral("/0000.PNG")), pngBytes(480, 4));
            } },
        { "sub-folder inside", kGameCode, kFolder,
            [](const TempDir& work) {
                goodPages(work);
                QDir().mkpath(work.file(kFolder + QStringLiteral("/0002.png")));
            } },
        { "page is a symbolic link", kGameCode, kFolder,
            [](const TempDir& work) {
                goodPages(work);
                writeBytes(work.file(QStringLiteral("outside.png")), pngBytes(480, 4));
                QFile::link(work.file(QStringLiteral("outside.png")), work.file(kFolder + QStringLiteral("/0002.png")));
            } },
        { "481 wide", kGameCode, kFolder, badSecondPage(pngBytes(481, 40)) },
        { "479 wide", kGameCode, kFolder, badSecondPage(pngBytes(479, 40)) },
        { "481 high", kGameCode, kFolder, badSecondPage(pngBytes(480, 481)) },
        { "height 0", kGameCode, kFolder, badSecondPage(withHeaderHeight(pngBytes(480, 3), 0)) },
        { "corrupt chunk CRC", kGameCode, kFolder, badSecondPage(corruptIdatCrc()) },
        { "truncated PNG", kGameCode, kFolder, badSecondPage(pngBytes(480, 30).chopped(5)) },
        { "trailing bytes after IEND", kGameCode, kFolder, badSecondPage(pngBytes(480, 30) + "x") },
        { "not a PNG", kGameCode, kFolder, badSecondPage("GIF89a, honestly") },
        { "empty page file", kGameCode, kFolder, badSecondPage(QByteArray()) },
    };
    const QByteArray earlier = "an earlier document";
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        TempDir work;
        writeBytes(work.file(QStringLiteral("DOCUMENT.DAT")), earlier);
        refusal.prepare(work);
        const QStringList before = entriesOf(work.path());

        const ProcessOutcome outcome = runPacker({ refusal.gameCode, refusal.folder }, work.path());
        EXPECT_FALSE(outcome.crashed);
        EXPECT_EQ(outcome.exitCode, 1);
        expectOneLineError(outcome);
        EXPECT_EQ(readBytes(work.file(QStringLiteral("DOCUMENT.DAT"))), earlier);
        EXPECT_EQ(entriesOf(work.path()), before); // no temporary file left
    }
}

TEST(Packing, WrongUsageExitsWithTwo)
{
    TempDir work;
    goodPages(work);
    const QList<QStringList> usages = { {}, { kGameCode }, { kGameCode, kFolder, QStringLiteral("extra") },
        { QStringLiteral("--bogus"), QStringLiteral("x") }, { QStringLiteral("--list") },
        { QStringLiteral("--extract"), QStringLiteral("DOCUMENT.DAT") }, { QStringLiteral("--check") },
        { QStringLiteral("--check"), QStringLiteral("DOCUMENT.DAT"), QStringLiteral("extra") } };
    for (const QStringList& arguments : usages) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const ProcessOutcome outcome = runPacker(arguments, work.path());
        EXPECT_EQ(outcome.exitCode, 2);
        expectOneLineError(outcome);
        EXPECT_FALSE(QFile::exists(work.file(QStringLiteral("DOCUMENT.DAT"))));
    }
}

// The program finds cygwin1.dll in its own folder, wherever the pair lies,
// and cannot run without it.
TEST(Packing, ProgramLoadsItsLibraryFromItsOwnFolder)
{
    TempDir work;
    const QString installed = work.file(QStringLiteral("installed"));
    QDir().mkpath(installed);
    ASSERT_TRUE(QFile::copy(packerPath(), installed + QStringLiteral("/folvane.exe")));
    ASSERT_TRUE(QFile::copy(binDir() + QStringLiteral("/cygwin1.dll"), installed + QStringLiteral("/cygwin1.dll")));
    goodPages(work);

    const QString copy = installed + QStringLiteral("/folvane.exe");
    ASSERT_EQ(runProgramIn(copy, { kGameCode, kFolder }, work.path()).exitCode, 0);
    EXPECT_TRUE(QFile::exists(work.file(QStringLiteral("DOCUMENT.DAT"))));

    ASSERT_TRUE(QFile::remove(installed + QStringLiteral("/cygwin1.dll")));
    const ProcessOutcome withoutLibrary = runProgramIn(copy, { kGameCode, kFolder }, work.path());
    EXPECT_NE(withoutLibrary.exitCode, 0);
    EXPECT_TRUE(withoutLibrary.err.contains("cygwin1.dll")) << withoutLibrary.err.constData();
}

} // namespace

namespace {

// A pseudo-random picture: deflate cannot shrink it, so the document is large.
QByteArray noisyPng()
{
    QImage image(480, 480, QImage::Format_RGB32);
    quint32 state = 12345;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, state >> 8);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(Packing, AFullDiskIsReportedForTheDocumentNotItsTemporaryFile)
{
    // A file size limit stands in for a full disk: the write fails the same way.
    TempDir work;
    writePages(work.file(QStringLiteral("SLUS00594")), { noisyPng(), noisyPng() });
    const ProcessOutcome outcome = runProgramIn(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), QStringLiteral("trap '' XFSZ; ulimit -f 64; exec \"$0\" SLUS00594 SLUS00594"),
            packerPath() },
        work.path());
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err.constData();
    const QString message = QString::fromUtf8(outcome.err);
    EXPECT_TRUE(message.contains(QStringLiteral("cannot write DOCUMENT.DAT: "))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral(".tmp-"))) << message.toStdString();
    EXPECT_EQ(entriesOf(work.path()), QStringList { QStringLiteral("SLUS00594") });
}
