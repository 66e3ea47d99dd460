// folvane.exe reading documents: damaged ones are refused by --list and
// --extract without writing anything, and --extract's destination rules.
#include "tests/packer/PackerTestKit.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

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

        for (const QStringList& arguments : { QStringList { QStringLiteral("--list"), kDocument },
                 QStringList { QStringLiteral("--extract"), kDocument, QStringLiteral("out") } }) {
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
