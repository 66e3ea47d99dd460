// Entries that make several pages: a DOCUMENT.DAT (made by the real packer)
// copied page by page, a PDF rendered page by page, both in list order with
// pictures and text on any number of workers; damaged ones skipped whole.
#include "core/CancelCheck.h"
#include "core/Error.h"
#include "pages/DocumentInput.h"
#include "pages/PageProduction.h"
#include "tests/packer/PackerTestKit.h"
#include "tests/support/PdfFiles.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QList<QByteArray> kDocumentPages = { pngBytes(480, 1),
    pngBytes(480, 480, QImage::Format_ARGB32, qRgba(1, 2, 3, 99)), pngBytes(480, 123, QImage::Format_Indexed8) };

// Packs `pages` with the real packer into `dir`/`name`.
QString packedDocument(const TempDir& dir, const QString& name, const QList<QByteArray>& pages)
{
    TempDir work;
    writePages(work.file(QStringLiteral("SLUS00594")), pages);
    const ProcessOutcome pack = runPacker({ QStringLiteral("SLUS00594"), QStringLiteral("SLUS00594") }, work.path());
    EXPECT_EQ(pack.exitCode, 0) << pack.err.constData();
    const QString path = dir.file(name);
    EXPECT_TRUE(QFile::copy(work.file(QStringLiteral("DOCUMENT.DAT")), path));
    return path;
}

QString pngFile(const TempDir& dir, const QString& name, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.file(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

struct Skip {
    QString path;
    QString message;
};

struct Outcome {
    ProducedPages produced;
    QList<Skip> skipped;
};

Outcome produce(const QStringList& entries, const QString& workDir, int threads, const PageProgress& base = {})
{
    Outcome run;
    PageProgress progress = base;
    progress.entrySkipped = [&](int index, const QString& message) { run.skipped.append({ entries[index], message }); };
    PageOptions options;
    options.threads = threads;
    run.produced = producePages(entriesFromPaths(entries), workDir, options, progress);
    return run;
}

QByteArray pageBytes(const QString& workDir, int pageNo)
{
    return readBytes(workDir + QStringLiteral("/%1.png").arg(pageNo, 4, 10, QLatin1Char('0')));
}

TEST(MultiPageEntries, DocumentAndPdfPagesFollowTheListOrderOnAnyNumberOfWorkers)
{
    TempDir sources;
    const QString document = packedDocument(sources, QStringLiteral("old.DAT"), kDocumentPages);
    const QString pdf = sources.file(QStringLiteral("manual.pdf"));
    writeBytes(
        pdf, pdfOf({ { QSizeF(400, 300), Qt::red }, { QSizeF(600, 600), Qt::green }, { QSizeF(200, 400), Qt::blue } }));
    writeBytes(sources.file(QStringLiteral("t.txt")), "hello\n");
    const QStringList entries = { pngFile(sources, QStringLiteral("a.png"), { 640, 480 }, Qt::yellow), document, pdf,
        sources.file(QStringLiteral("t.txt")), document, pdf };

    for (const int threads : { 1, 2, 4 }) {
        TempDir work;
        const Outcome run = produce(entries, work.path(), threads);
        EXPECT_TRUE(run.skipped.isEmpty()) << threads;
        ASSERT_EQ(run.produced.count, 1 + 3 + 3 + 1 + 3 + 3) << threads;
        EXPECT_EQ(run.produced.entryOfPage, (QList<int> { 0, 1, 1, 1, 2, 2, 2, 3, 4, 4, 4, 5, 5, 5 })) << threads;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(pageBytes(work.path(), 1 + i), kDocumentPages[i]) << threads << " " << i;
            EXPECT_EQ(pageBytes(work.path(), 8 + i), kDocumentPages[i]) << threads << " " << i;
        }
        const QSize pdfSizes[] = { { 480, 360 }, { 480, 480 }, { 480, 480 } };
        const QRgb pdfColours[] = { qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255) };
        for (int i = 0; i < 3; ++i) {
            const QImage page = QImage::fromData(pageBytes(work.path(), 4 + i));
            EXPECT_EQ(page.size(), pdfSizes[i]) << i;
            EXPECT_EQ(page.pixel(100, 100), pdfColours[i]) << i;
            // The second time, rendered beside the first on another worker.
            EXPECT_EQ(pageBytes(work.path(), 11 + i), pageBytes(work.path(), 4 + i)) << i;
        }
        // The tall third page stands at the left of a black page.
        EXPECT_EQ(QImage::fromData(pageBytes(work.path(), 6)).pixel(479, 100), qRgb(0, 0, 0));
    }
}

TEST(MultiPageEntries, ADamagedDocumentOrPdfIsSkippedWholeWithItsMessage)
{
    TempDir sources;
    const QString good = packedDocument(sources, QStringLiteral("good.dat"), kDocumentPages);
    QByteArray flipped = readBytes(good);
    flipped[flipped.size() - 20] = char(flipped[flipped.size() - 20] ^ 0x55); // inside the last page
    const struct {
        const char* name;
        QByteArray bytes;
        const char* messageEnd;
    } cases[] = {
        { "crc.dat", flipped, "page 0002.png is damaged (CRC mismatch)" },
        { "cut.dat", readBytes(good).left(80), "" },
        { "text.dat", "not a document at all, though long enough to hold a header", "" },
        { "empty.dat", QByteArray(), "is truncated (no complete header)" },
        { "locked.pdf", encryptedPdf(), "PDF: the file is encrypted and needs a password" },
    };
    QStringList entries;
    for (const auto& c : cases) {
        writeBytes(sources.file(QString::fromLatin1(c.name)), c.bytes);
        entries << sources.file(QString::fromLatin1(c.name)) << good;
    }
    TempDir work;
    const Outcome run = produce(entries, work.path(), 2);
    ASSERT_EQ(run.skipped.size(), std::size(cases));
    EXPECT_EQ(run.produced.count, 3 * int(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Skip& skip = run.skipped[qsizetype(i)];
        EXPECT_EQ(skip.path, entries[qsizetype(2 * i)]);
        EXPECT_TRUE(skip.message.endsWith(QString::fromLatin1(cases[i].messageEnd))) << skip.message.toStdString();
        EXPECT_FALSE(skip.message.isEmpty());
        // The list row and the "skipped: PATH: " line name the path already.
        EXPECT_FALSE(skip.message.startsWith(skip.path + QStringLiteral(": "))) << skip.message.toStdString();
        // The same text as folvane.exe --check gives for it.
        if (QString::fromLatin1(cases[i].name).endsWith(QLatin1String(".dat"))) {
            const ProcessOutcome check = runPacker({ QStringLiteral("--check"), skip.path }, sources.path());
            EXPECT_EQ(check.exitCode, 1);
            EXPECT_TRUE(QString::fromUtf8(check.err).contains(skip.message)) << check.err.constData();
        }
    }
    for (int pageNo = 0; pageNo < run.produced.count; ++pageNo)
        EXPECT_EQ(pageBytes(work.path(), pageNo), kDocumentPages[pageNo % 3]) << pageNo;
}

TEST(MultiPageEntries, APdfPageThatCannotBeReadIsSkippedAloneWithItsMessage)
{
    TempDir sources;
    const QString pdf = sources.file(QStringLiteral("bad-page.pdf"));
    writeBytes(pdf, pdfWithBadThirdPage());
    TempDir work;
    const Outcome run
        = produce({ pdf, pngFile(sources, QStringLiteral("a.png"), { 10, 10 }, Qt::red) }, work.path(), 2);
    EXPECT_EQ(run.produced.entryOfPage, (QList<int> { 0, 0, 1 }));
    ASSERT_EQ(run.skipped.size(), 1);
    EXPECT_EQ(run.skipped[0].path, pdf);
    EXPECT_EQ(run.skipped[0].message, QStringLiteral("PDF: page 3 cannot be read"));
}

TEST(MultiPageEntries, ListTextRefusalAndPreviewOfADocument)
{
    TempDir sources;
    const QString three = packedDocument(sources, QStringLiteral("three.dat"), kDocumentPages);
    const QString one = packedDocument(sources, QStringLiteral("one.Dat"), { kDocumentPages[2] });
    writeBytes(sources.file(QStringLiteral("bad.dat")), "no document");
    EXPECT_EQ(entryListText(three), three + QStringLiteral(" (3 pages)"));
    EXPECT_EQ(entryListText(one), one + QStringLiteral(" (1 page)"));
    EXPECT_EQ(entryListText(sources.file(QStringLiteral("bad.dat"))), sources.file(QStringLiteral("bad.dat")));
    EXPECT_EQ(entryListText(sources.file(QStringLiteral("a.png"))), sources.file(QStringLiteral("a.png")));
    for (const char* name : { "x.dat", "x.DAT", "x.pdf", "x.PDF" })
        EXPECT_EQ(entryRefusal(QString::fromLatin1(name)), QString()) << name;

    Picture first;
    loadEntryPicture(first, one);
    EXPECT_EQ(first.size(), QSize(480, 123));
    EXPECT_THROW(loadEntryPicture(first, sources.file(QStringLiteral("bad.dat"))), Error);
    EXPECT_EQ(first.size(), QSize(480, 123));
}

TEST(MultiPageEntries, ALongDocumentReportsProgressAndStopsWhenCancelled)
{
    TempDir sources;
    QList<QByteArray> pages;
    for (int i = 0; i < 40; ++i)
        pages << pngBytes(480, 10 + i);
    const QString document = packedDocument(sources, QStringLiteral("long.dat"), pages);

    TempDir work;
    QList<double> fractions;
    PageProgress progress;
    progress.entryProgress = [&](int index, double fraction) {
        EXPECT_EQ(index, 0);
        fractions << fraction;
    };
    EXPECT_EQ(produce({ document }, work.path(), 2, progress).produced.count, 40);
    ASSERT_EQ(fractions.size(), 40);
    EXPECT_DOUBLE_EQ(fractions.front(), 1.0 / 40);
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);

    TempDir cancelledWork;
    fractions.clear();
    progress.cancelled = [&] { return fractions.size() >= 5; };
    EXPECT_THROW(produce({ document, document }, cancelledWork.path(), 2, progress), Error);
    EXPECT_EQ(QDir(cancelledWork.path()).entryList(QDir::Files).size(), 5);
}

} // namespace
