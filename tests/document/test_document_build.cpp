// The document build without a window: a table of {entries, a scripted
// stand-in packer, hooks} against {pages, error or cancel, skips, warnings,
// what is left in the data folder}, and the data folder's lock: waiting for
// another build, a cancel while waiting, the packer holding the lock, and the
// clearing of what dead builds left behind.
#include "document/DocumentBuild.h"
#include "tests/support/StandInPacker.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QImage>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

enum class Outcome { Made, Failed, Cancelled };

struct BuildRun {
    Outcome outcome = Outcome::Made;
    int pages = 0;
    QString error;
    QList<int> skipped;
    QStringList warnings;
    bool delivered = false;
    QStringList dataFolder; // what is left there, sorted
};

struct BuildCase {
    const char* name;
    QStringList entries; // file names in the sources folder
    QString packerTail; // the stand-in packer's script after its records
    int cancelAtEntry = -1; // ask to cancel when this entry starts
    Outcome outcome;
    int pages;
    const char* errorPart;
    QList<int> skipped;
    QStringList dataFolder;
};

const QString kWrite = QStringLiteral("printf 'document %s\\n' \"$1\" > DOCUMENT.DAT\n");

class DocumentBuildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QImage picture(480, 300, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(sources.file(QStringLiteral("a.png"))));
        writeBytes(sources.file(QStringLiteral("broken.png")), "no picture");
        writeBytes(sources.file(QStringLiteral("b.txt")), "a line of text\n");
        dataDir = data.file(QStringLiteral("data"));
        QDir().mkpath(dataDir);
    }

    BuildRun build(const QStringList& names, const QString& packerTail, int cancelAtEntry = -1,
        const std::function<void(DocumentHooks&)>& adjust = {})
    {
        StandInPacker::installScript(program.path(), records.path(), packerTail);
        DocumentRequest request;
        for (const QString& name : names)
            request.entries << Entry { sources.file(name), {}, {} };
        request.gameCode = QStringLiteral("SLUS00594");
        request.dataDir = dataDir;
        request.packerDir = program.path();
        request.removeWorkDirOnFailure = true;
        BuildRun run;
        std::atomic<bool> cancel = false;
        DocumentHooks hooks;
        hooks.pages.entryStarted = [&](int index) { cancel = cancel || index == cancelAtEntry; };
        hooks.pages.entrySkipped = [&](int index, const QString&) { run.skipped << index; };
        hooks.pages.cancelled = [&] { return cancel.load(); };
        hooks.warning = [&](const QString& message) { run.warnings << message; };
        hooks.deliver = [&](const QString& document) {
            run.delivered = true;
            QFile::remove(document);
        };
        if (adjust)
            adjust(hooks);
        try {
            run.pages = makeDocument(request, hooks);
        } catch (const Cancelled&) {
            run.outcome = Outcome::Cancelled;
        } catch (const Error& error) {
            run.outcome = Outcome::Failed;
            run.error = error.message();
        }
        run.dataFolder = QDir(dataDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        return run;
    }

    TempDir sources;
    TempDir data;
    TempDir program;
    TempDir records;
    QString dataDir;
};

TEST_F(DocumentBuildTest, TableOfBuilds)
{
    const BuildCase cases[] = {
        { "pictures and text", { "a.png", "broken.png", "b.txt" }, kWrite, -1, Outcome::Made, 2, "", { 1 }, {} },
        { "every entry skipped", { "broken.png" }, kWrite, -1, Outcome::Failed, 0, "Jeder Eintrag wurde übersprungen",
            { 0 }, {} },
        { "the packer fails", { "a.png" }, QStringLiteral("printf half > DOCUMENT.DAT\nexit 3\n"), -1, Outcome::Failed,
            0, "The packer failed (exit code 3)", {}, { "DOCUMENT.DAT" } },
        { "the packer writes nothing", { "a.png" }, QString(), -1, Outcome::Failed, 0, "The packer wrote no", {}, {} },
        { "cancelled at the second entry", { "a.png", "b.txt" }, kWrite, 1, Outcome::Cancelled, 0, "", {}, {} },
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dataDir).removeRecursively();
        QDir().mkpath(dataDir);
        const BuildRun run = build(c.entries, c.packerTail, c.cancelAtEntry);
        EXPECT_EQ(run.outcome, c.outcome) << qPrintable(run.error);
        EXPECT_EQ(run.pages, c.pages);
        EXPECT_TRUE(run.error.contains(QString::fromUtf8(c.errorPart))) << qPrintable(run.error);
        EXPECT_EQ(run.skipped, c.skipped);
        EXPECT_EQ(run.delivered, c.outcome == Outcome::Made);
        EXPECT_TRUE(run.warnings.isEmpty()) << qPrintable(run.warnings.join(QLatin1Char('\n')));
        // No work folder and no lock file stay behind.
        EXPECT_EQ(run.dataFolder, c.dataFolder);
    }
}

// Another build holding the data folder: this one says it waits, and goes on
// once the other is done; cancelled while waiting, it leaves nothing.
TEST_F(DocumentBuildTest, WaitsForTheLockAndCanBeCancelledWhileWaiting)
{
    const int other = ::open(QFile::encodeName(dataDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);

    int waits = 0;
    int pumps = 0;
    std::atomic<bool> cancel = false;
    const BuildRun cancelled = build({ "a.png" }, kWrite, -1, [&](DocumentHooks& hooks) {
        hooks.waiting = [&] { ++waits; };
        hooks.pages.cancelled = [&] { return cancel.load(); };
        hooks.pump = [&] {
            if (waits > 0 && ++pumps == 3)
                cancel = true;
        };
    });
    EXPECT_EQ(cancelled.outcome, Outcome::Cancelled);
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(cancelled.dataFolder.isEmpty()) << qPrintable(cancelled.dataFolder.join(QLatin1Char(' ')));
    EXPECT_TRUE(StandInPacker::recorded(records.path(), "args").isEmpty()); // the packer never ran

    waits = 0;
    const BuildRun waited = build({ "a.png" }, kWrite, -1, [&](DocumentHooks& hooks) {
        hooks.waiting = [&] { ++waits; };
        hooks.pump = [&] {
            if (waits > 0)
                ::flock(other, LOCK_UN); // the other build is done
        };
    });
    ::close(other);
    EXPECT_EQ(waited.outcome, Outcome::Made) << qPrintable(waited.error);
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(waited.delivered);
}

// The packer runs holding the data folder's lock (it inherits it), so a
// packer left behind by a build that died still keeps the next build out.
TEST_F(DocumentBuildTest, ThePackerHoldsTheDataFolderLock)
{
    const BuildRun run = build({ "a.png" },
        QStringLiteral("if flock -n -E 7 . true; then echo free > '%1/lock'; else echo held > '%1/lock'; fi\n")
                .arg(records.path())
            + kWrite);
    EXPECT_EQ(run.outcome, Outcome::Made) << qPrintable(run.error);
    EXPECT_EQ(StandInPacker::recorded(records.path(), "lock"), QStringList { "held" });
}

// What dead builds left is cleared under the lock; a live build's folder,
// foreign files and folders holding more than pages are not touched.
TEST_F(DocumentBuildTest, ClearsWhatDeadBuildsLeftAndNothingElse)
{
    const auto folderWith = [&](const QString& name, const QStringList& files) {
        QDir().mkpath(dataDir + QLatin1Char('/') + name);
        for (const QString& file : files)
            writeBytes(dataDir + QLatin1Char('/') + name + QLatin1Char('/') + file, "x");
    };
    folderWith(QStringLiteral("SCES12345"), { "0000.png", "0001.png" }); // dead
    folderWith(QStringLiteral("SCES12345(2)"), {}); // dead, empty
    folderWith(QStringLiteral("SCES54321"), { "0000.png", "notes.txt" }); // not ours alone
    folderWith(QStringLiteral("Photos"), { "0000.png" }); // not our name
    folderWith(QStringLiteral("SLES11111"), { "0000.png" }); // a live build's
    writeBytes(dataDir + QStringLiteral("/DOCUMENT.DAT.tmp-a1B2c3"), "half a document");
    writeBytes(dataDir + QStringLiteral("/config.dat"), "[Options]\n");
    ASSERT_EQ(::symlink(qPrintable(sources.path()), qPrintable(dataDir + QStringLiteral("/SCES22222"))), 0);
    const int live = ::open(qPrintable(dataDir + QStringLiteral("/SLES11111")), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    const BuildRun run = build({ "a.png" }, kWrite);
    ::close(live);
    EXPECT_EQ(run.outcome, Outcome::Made) << qPrintable(run.error);
    EXPECT_EQ(run.dataFolder, (QStringList { "Photos", "SCES22222", "SCES54321", "SLES11111", "config.dat" }));
    EXPECT_TRUE(QFile::exists(sources.file(QStringLiteral("a.png")))); // nothing followed through the link
}

} // namespace
