// quorvel-cli with the real packer beside it: a document reopened as an entry
// of a second build keeps its pages byte for byte before the new ones; a
// damaged document is skipped with the reader's message; a PDF and a document
// each give their pages.
#include "tests/packer/PackerTestKit.h"
#include "tests/support/PdfFiles.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

using namespace quorvel::test;

namespace {

// GoogleTest builds a new fixture for each test, so the three folders start out fresh and the same
// file names can be used again from test to test.
class DocumentInputs : public ::testing::Test {
protected:
    // Runs quorvel-cli to its end and hands back exit code, crash flag, stdout and stderr. It
    // judges nothing but the time limit, so callers check the exit code themselves.
    ProcessOutcome cli(const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child gets the test's own data folder in place of the user's; build() puts the
        // Quorvel folder in the same place.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        process.setProcessEnvironment(environment);
        process.start(binDir() + QStringLiteral("/quorvel-cli"), arguments);
        // The limit is in milliseconds, so two minutes. The output is read after this wait, when
        // the process has ended and its streams are complete.
        EXPECT_TRUE(process.waitForFinished(120000));
        return { process.exitCode(), process.exitStatus() != QProcess::NormalExit, process.readAllStandardOutput(),
            process.readAllStandardError() };
    }
    // Builds a document from `files` with the real packer; returns its path.
    // A build that skips an entry is made all the same (exit 3).
    QString build(const QString& name, const QStringList& files, QByteArray* err = nullptr, int status = 0)
    {
        QDir(home.path()).mkpath(QStringLiteral("Quorvel/SLUS00594"));
        const QString target = out.file(name);
        // The level is spelled out because the first test compares pages byte for byte with those
        // of a separate --pages-only run, which has to pass the same 9.
        const ProcessOutcome run
            = cli(QStringList { "--game-code", "SLUS00594", "--output", target, "--compression", "9" } + files);
        // An EXPECT, since ASSERT macros return without a value and can't be used in a function
        // that returns a QString.
        EXPECT_EQ(run.exitCode, status) << run.err.constData();
        if (err)
            *err = run.err;
        return target;
    }
    // The pages folvane.exe --extract takes out of `document`, in order.
    QList<QByteArray> extracted(const QString& document)
    {
        // Named after the document, so FIRST.DAT goes to FIRST.DAT.pages and SECOND.DAT to a
        // folder of its own; pages of two documents in one test never mix.
        const QString folder = out.file(QFileInfo(document).fileName() + QStringLiteral(".pages"));
        const ProcessOutcome run = runPacker({ QStringLiteral("--extract"), document, folder }, out.path());
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        QList<QByteArray> pages;
        // The page order of the result is the order in which entriesOf lists the names.
        for (const QString& name : entriesOf(folder))
            pages << readBytes(folder + QLatin1Char('/') + name);
        return pages;
    }
    QString picture(const QString& name, QSize size, QColor colour)
    {
        // QImage::save picks the format from the suffix of `name`, so "b.jpg" gives a JPEG and
        // "d.bmp" a BMP.
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = sources.file(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    QString textFile(const QString& name, const QByteArray& text)
    {
        writeBytes(sources.file(name), text);
        return sources.file(name);
    }

    TempDir home;
    TempDir sources;
    TempDir out;
};

TEST_F(DocumentInputs, AReopenedDocumentKeepsItsPagesBeforeTheNewOnes)
{
    const QString first = build(QStringLiteral("FIRST.DAT"),
        { picture("a.png", { 640, 480 }, Qt::red), textFile("t.txt", "first text\nsecond line\n"),
            picture("b.jpg", { 300, 900 }, Qt::blue), picture("c.png", { 480, 200 }, Qt::green) });
    const QList<QByteArray> oldPages = extracted(first);
    ASSERT_EQ(oldPages.size(), 4);

    writeBytes(sources.file("pdf.pdf"), pdfOf({ { QSizeF(300, 200), Qt::cyan }, { QSizeF(300, 300), Qt::magenta } }));
    // Three entries but four pages: one for the picture, one for the short text and two for the
    // PDF.
    const QStringList newEntries
        = { picture("d.bmp", { 100, 100 }, Qt::yellow), textFile("u.txt", "new text\n"), sources.file("pdf.pdf") };
    QByteArray err;
    const QString second = build(QStringLiteral("SECOND.DAT"), QStringList { first } + newEntries, &err);
    EXPECT_TRUE(err.isEmpty()) << err.constData();

    // The new entries alone, made as pages only, are what follows.
    const QString newFolder = out.file(QStringLiteral("new"));
    const ProcessOutcome pagesOnly = cli(QStringList { "--pages-only", newFolder, "--compression", "9" } + newEntries);
    ASSERT_EQ(pagesOnly.exitCode, 0) << pagesOnly.err.constData();
    QList<QByteArray> expected = oldPages;
    for (const QString& name : entriesOf(newFolder))
        expected << readBytes(newFolder + QLatin1Char('/') + name);
    // Pins the count before the comparison, so that an empty or short --pages-only folder can't
    // make the test pass with fewer pages.
    ASSERT_EQ(expected.size(), 4 + 4);

    const QList<QByteArray> newPages = extracted(second);
    // Must stop the test on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(newPages.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(newPages[i], expected[i]) << "page " << i;
}

TEST_F(DocumentInputs, ADamagedDocumentIsSkippedWithTheReadersMessageAndTheRestBuilds)
{
    const QString good = build(QStringLiteral("GOOD.DAT"), { picture("a.png", { 640, 480 }, Qt::red) });
    QByteArray damaged = readBytes(good);
    // XOR with 1 flips the lowest bit, so the byte is sure to change whatever its value was, and
    // the file keeps its length.
    damaged[40] = char(damaged[40] ^ 0x01); // inside the page table
    writeBytes(sources.file("damaged.dat"), damaged);

    QByteArray err;
    // Status 3 is expected here: the damaged entry is skipped while the picture after it still
    // gives a page.
    const QString result = build(QStringLiteral("RESULT.DAT"),
        { sources.file("damaged.dat"), picture("b.png", { 480, 100 }, Qt::blue) }, &err, 3);
    const ProcessOutcome check = runPacker({ QStringLiteral("--check"), sources.file("damaged.dat") }, out.path());
    ASSERT_EQ(check.exitCode, 1);
    // folvane.exe says "folvane.exe: PATH: MESSAGE"; the build skips with the
    // same MESSAGE, naming the path once.
    const QByteArray named = "folvane.exe: " + sources.file("damaged.dat").toUtf8() + ": ";
    // The prefix has to match before mid() cuts it off by length; otherwise `message` would start
    // at an arbitrary place.
    ASSERT_TRUE(check.err.startsWith(named)) << check.err.constData();
    const QByteArray message = check.err.mid(named.size()).trimmed();
    EXPECT_EQ(message, "damaged page table (CRC mismatch)");
    // Compares the whole of stderr, so a second message or a repeated path would fail as well.
    EXPECT_EQ(err, "übersprungen: " + sources.file("damaged.dat").toUtf8() + ": " + message + "\n");
    EXPECT_EQ(extracted(result).size(), 1);
}

TEST_F(DocumentInputs, PagesOnlyTakesAPdfAndADocument)
{
    writeBytes(sources.file("three.pdf"),
        pdfOf({ { QSizeF(100, 100), Qt::red }, { QSizeF(100, 50), Qt::green }, { QSizeF(100, 200), Qt::blue } }));
    const QString document = build(QStringLiteral("TWO.DAT"),
        { picture("a.png", { 480, 30 }, Qt::red), picture("b.png", { 480, 40 }, Qt::green) });
    // Each PDF page is scaled to fit 480 x 480 with its proportions kept: 100 x 50 grows by 4.8 to
    // 480 x 240, while 100 x 200 is bound by its height and grows by 2.4 to 240 x 480. The
    // document's pages keep the size of their pictures.
    const struct {
        QString file;
        QList<QSize> pages;
    } rows[] = {
        { sources.file("three.pdf"), { { 480, 480 }, { 480, 240 }, { 240, 480 } } },
        { document, { { 480, 30 }, { 480, 40 } } },
    };
    for (const auto& row : rows) {
        const QString folder = out.file(QFileInfo(row.file).fileName() + QStringLiteral(".only"));
        const ProcessOutcome run = cli({ "--pages-only", folder, row.file });
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.constData();
        const QStringList names = entriesOf(folder);
        // Guards row.pages[i] in the loop below against an index past its end.
        ASSERT_EQ(names.size(), row.pages.size()) << row.file.toStdString();
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QImage page(folder + QLatin1Char('/') + names[i]);
            // The tall PDF page is drawn 240 wide on a 480 x 480 page.
            const QSize drawn = row.pages[i];
            // The width is compared with the fixed page width, not with drawn.width(), which is
            // 240 for the tall page. An image that fails to load has width 0 and fails here too.
            EXPECT_EQ(page.width(), 480) << names[i].toStdString();
            EXPECT_EQ(page.height(), drawn.height()) << names[i].toStdString();
        }
    }
}

} // namespace
