// An archive as a list entry in a real build: its members make pages in
// natural order between the entries around it, from memory (nothing lands
// beside the archive or in the work folder but pages), and each member it
// cannot use is reported as a skip of the archive's entry naming the member.
// Folders given as entries are ordered naturally too.
#include "pages/EntryCollection.h"
#include "pages/PageLayout.h"
#include "pages/PageProduction.h"
#include "tests/packer/PackerTestKit.h"
#include "tests/support/ArchiveFiles.h"
#include "tests/support/PdfFiles.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

TEST(ArchiveEntries, MembersMakePagesInNaturalOrderAmongTheEntries)
{
    TempDir dir;
    const QByteArray before = pngBytes(480, 100);
    const QByteArray escape = pngBytes(480, 130);
    const QByteArray page2 = pngBytes(480, 120);
    const QByteArray page10 = pngBytes(480, 110);
    const QByteArray after = pngBytes(480, 140);
    const QByteArray inner = makeArchive(ArchiveKind::Zip, { { "deep.png", pngBytes(480, 10) } });
    const QString archive = dir.file(QStringLiteral("in/book.cbz"));
    QDir().mkpath(dir.file(QStringLiteral("in")));
    writeBytes(archive,
        makeArchive(ArchiveKind::Zip,
            { { "page10.png", page10 }, { "inner.zip", inner }, { "zz broken.png", "not a png" },
                { "page2.png", page2 }, { "chapter.txt", "Hello\nWorld\n" },
                { "doc.pdf", pdfOf({ { QSizeF(200, 100), Qt::red }, { QSizeF(200, 100), Qt::blue } }) },
                { "../../escape.png", escape } }));
    writeBytes(dir.file(QStringLiteral("in/before.png")), before);
    writeBytes(dir.file(QStringLiteral("in/after.png")), after);
    const auto inputs = folderSnapshot(dir.file(QStringLiteral("in")));
    const QString work = dir.file(QStringLiteral("work/deeper/pages"));
    QDir().mkpath(work);

    const EntryList entries = entriesFromPaths(
        { dir.file(QStringLiteral("in/before.png")), archive, dir.file(QStringLiteral("in/after.png")) });
    QStringList skipped;
    PageProgress progress;
    progress.entrySkipped = [&](int index, const QString& message) {
        EXPECT_EQ(index, 1);
        skipped << message;
    };
    PageOptions options;
    options.threads = 2;
    const ProducedPages produced = producePages(entries, work, options, progress);

    // before, escape, chapter (one text page), the PDF's two pages, page2, page10, after.
    ASSERT_EQ(produced.count, 8);
    EXPECT_EQ(produced.entryOfPage, (QList<int> { 0, 1, 1, 1, 1, 1, 1, 2 }));
    const auto page = [&](int n) { return readBytes(work + QLatin1Char('/') + pageFileName(n)); };
    EXPECT_EQ(page(0), before);
    EXPECT_EQ(page(1), escape); // "../../escape.png" sorts first and stays in memory
    EXPECT_EQ(page(5), page2);
    EXPECT_EQ(page(6), page10);
    EXPECT_EQ(page(7), after);
    EXPECT_EQ(skipped.size(), 2);
    EXPECT_EQ(skipped.value(0), QStringLiteral("inner.zip: an archive inside an archive is not read"));
    EXPECT_TRUE(skipped.value(1).startsWith(QStringLiteral("zz broken.png: "))) << skipped.value(1).toStdString();

    EXPECT_EQ(folderSnapshot(dir.file(QStringLiteral("in"))), inputs);
    EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 8);
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("work/escape.png"))));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("escape.png"))));
}

TEST(ArchiveEntries, ADocumentMemberGivesItsPagesAndADamagedOneIsNamed)
{
    TempDir work;
    const QList<QByteArray> pages = { pngBytes(480, 20), pngBytes(480, 30) };
    writePages(work.file(QStringLiteral("SLUS00594")), pages);
    const ProcessOutcome pack = runPacker({ QStringLiteral("SLUS00594"), QStringLiteral("SLUS00594") }, work.path());
    ASSERT_EQ(pack.exitCode, 0) << pack.err.constData();
    const QByteArray document = readBytes(work.file(QStringLiteral("DOCUMENT.DAT")));
    TempDir dir;
    const QString archive = dir.file(QStringLiteral("docs.tar.xz"));
    writeBytes(archive,
        makeArchive(ArchiveKind::TarXz,
            { { "b/DOCUMENT.DAT", document }, { "a/DOCUMENT.DAT", document.left(document.size() / 2) } }));
    QStringList skipped;
    PageProgress progress;
    progress.entrySkipped = [&](int, const QString& message) { skipped << message; };
    const QString out = dir.file(QStringLiteral("out"));
    QDir().mkpath(out);
    const ProducedPages produced = producePages(entriesFromPaths({ archive }), out, {}, progress);
    ASSERT_EQ(produced.count, 2);
    EXPECT_EQ(readBytes(out + QStringLiteral("/0000.png")), pages[0]);
    EXPECT_EQ(readBytes(out + QStringLiteral("/0001.png")), pages[1]);
    ASSERT_EQ(skipped.size(), 1);
    // The entry's reporter names the archive: the message names the member once.
    EXPECT_TRUE(skipped[0].startsWith(QStringLiteral("a/DOCUMENT.DAT: "))) << skipped[0].toStdString();
    EXPECT_EQ(skipped[0].count(QStringLiteral("DOCUMENT.DAT")), 1) << skipped[0].toStdString();
    EXPECT_FALSE(skipped[0].contains(archive)) << skipped[0].toStdString();
    EXPECT_FALSE(skipped[0].contains(QStringLiteral("/proc/"))) << skipped[0].toStdString();
}

TEST(ArchiveEntries, AnUnreadableArchiveIsSkippedAndTheBuildGoesOn)
{
    TempDir dir;
    const QString archive = dir.file(QStringLiteral("broken.zip"));
    writeBytes(archive, QByteArray(3000, 'x'));
    const QString picture = dir.file(QStringLiteral("p.png"));
    writeBytes(picture, pngBytes(480, 50));
    QStringList skipped;
    PageProgress progress;
    progress.entrySkipped = [&](int index, const QString& message) { skipped << QString::number(index) + message; };
    const ProducedPages produced = producePages(entriesFromPaths({ archive, picture }), dir.path(), {}, progress);
    EXPECT_EQ(produced.count, 1);
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_TRUE(skipped[0].startsWith(QStringLiteral("0"))) << skipped[0].toStdString();
    EXPECT_FALSE(skipped[0].contains(archive)) << skipped[0].toStdString(); // the reporter names it
    EXPECT_GT(skipped[0].size(), 1);
}

TEST(ArchiveEntries, FoldersGiveArchivesAndNamesInNaturalOrder)
{
    TempDir dir;
    for (const char* name : { "page10.png", "Page2.png", "book.cbz", "a.txt", "story.tar.gz", "notes.nfo" })
        writeBytes(dir.file(QString::fromUtf8(name)), "x");
    const EntryCollection collection = collectEntries(QStringList { dir.path() });
    QStringList names;
    for (const QString& path : collection.accepted)
        names << QFileInfo(path).fileName();
    EXPECT_EQ(names,
        (QStringList { QStringLiteral("a.txt"), QStringLiteral("book.cbz"), QStringLiteral("Page2.png"),
            QStringLiteral("page10.png"), QStringLiteral("story.tar.gz") }));
    EXPECT_EQ(expandFolders({ dir.path() }), collection.accepted);
    EXPECT_TRUE(entryRefusal(QStringLiteral("x.cb7")).isEmpty());
    EXPECT_FALSE(entryRefusal(QStringLiteral("x.gz")).isEmpty());
}

} // namespace
