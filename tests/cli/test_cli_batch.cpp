// quorvel-cli --batch run as a real program: a collection of game folders
// built with a stand-in packer (outcomes, the up-to-date record, exit codes,
// a stop by signal), and with the real packer the same document as a single
// build.
#include "tests/cli/CliFixture.h"
#include "tests/support/StandInPacker.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quorvel::test;

namespace {

class CliBatch : public CliBuild {
protected:
    void SetUp() override
    {
        CliBuild::SetUp();
        StandInPacker::install(program.path(), records.path());
    }
    // A game folder in `sources` with a picture and a text file.
    QString game(const QString& name)
    {
        // The folder name has to carry the game code, since batch mode takes the code from there:
        // `SCES_012.34` is reported as SCES01234, and `SLUS-00594 Some Game` as SLUS00594.
        const QString folder = sources.file(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        // picture() takes a name relative to `sources`, writeBytes() the full path. Each of the
        // two files gives one page, hence the `2 pages` in the expected lines.
        picture(name + QStringLiteral("/a.png"), { 640, 480 });
        writeBytes(folder + QStringLiteral("/b.txt"), "some text\n");
        return folder;
    }
    // `more` is appended to the fixed arguments, so a test can add options while the collection
    // and the output folder stay the same for all its runs.
    CliRun batch(const QStringList& more = {})
    {
        return run(QStringList { "--batch", sources.path(), "--output-dir", out.path() } + more, cli());
    }
    // The document lies in a folder named by the bare code, so `code` is SLUS00594 even when the
    // source folder is called `SLUS-00594 Some Game`.
    QString document(const QString& code) const { return out.file(code + QStringLiteral("/DOCUMENT.DAT")); }
    // The lines with OUT for the output folder.
    QStringList lines(const QString& text) const
    {
        // The temporary path is replaced so that the expected text can be fixed. After sorting,
        // the summary comes first because it starts with a digit and the game lines start with
        // capital letters; the callers of first() and last() rely on this.
        QStringList list
            = QString(text).replace(out.path(), QStringLiteral("OUT")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        list.sort(); // games finish in any order
        return list;
    }
};

TEST_F(CliBatch, BuildsEachGameThenSkipsThoseUpToDateAndRebuildsWhatChanged)
{
    game(QStringLiteral("SLUS-00594 Some Game"));
    const QString second = game(QStringLiteral("SCES_012.34"));
    ASSERT_TRUE(QDir().mkpath(sources.file("Extras"))); // no code: left out

    // Two jobs for two games let both be in work at once, so either may finish first.
    const CliRun first = batch({ "--jobs", "2" });
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(lines(first.out),
        QStringList({ "2 built, 0 up to date, 0 failed, 1 folders left out",
            "SCES01234: 2 pages, saved to OUT/SCES01234/DOCUMENT.DAT",
            "SLUS00594: 2 pages, saved to OUT/SLUS00594/DOCUMENT.DAT" }));
    // stderr is compared whole: the folder left out is the only thing to report, and it does not
    // change the exit code of 0.
    EXPECT_EQ(first.err,
        QStringLiteral("quorvel-cli: left out %1: its name holds no game code\n").arg(sources.file("Extras")));
    EXPECT_EQ(readBytes(document("SLUS00594")), QByteArray("document SLUS00594\n"));
    EXPECT_EQ(readBytes(document("SCES01234")), QByteArray("document SCES01234\n"));
    EXPECT_TRUE(QFileInfo(out.file(".quorvel-batch.json")).isFile());
    EXPECT_EQ(workFolders(), QStringList());

    // The number of jobs differs from the first run, yet both games are up to date: it is not a
    // choice that affects the document.
    const CliRun again = batch();
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(lines(again.out),
        QStringList({ "0 built, 2 up to date, 0 failed, 1 folders left out", "SCES01234: up to date",
            "SLUS00594: up to date" }));

    // Another modification time of one input: that game alone.
    struct timespec times[2] = { { 0, UTIME_OMIT }, { 1700000000, 0 } };
    // UTIME_OMIT keeps the access time, and the second entry sets the modification time to a fixed
    // value. The contents stay as they were, so the time alone must cause the rebuild, and a fixed
    // value does not depend on how finely the file system keeps time.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(second + "/b.txt").constData(), times, 0), 0);
    const CliRun changed = batch();
    EXPECT_EQ(lines(changed.out),
        QStringList({ "1 built, 1 up to date, 0 failed, 1 folders left out",
            "SCES01234: 2 pages, saved to OUT/SCES01234/DOCUMENT.DAT", "SLUS00594: up to date" }));

    // Another choice on the command line, a new file, a removed document.
    EXPECT_EQ(lines(batch({ "--compression", "2" }).out).first(),
        QStringLiteral("2 built, 0 up to date, 0 failed, 1 folders left out"));
    // The runs from here on repeat `--compression 2`. Without it the changed option alone would
    // rebuild both games, and the expected lines would prove nothing about the file added or the
    // document removed. The third file raises the count from 2 pages to 3.
    writeBytes(second + "/c.txt", "more\n");
    EXPECT_TRUE(
        lines(batch({ "--compression", "2" }).out).contains("SCES01234: 3 pages, saved to OUT/SCES01234/DOCUMENT.DAT"));
    // Inputs and options match the run before, so only the missing document can cause this build:
    // an entry in the record is not enough.
    ASSERT_TRUE(QFile::remove(document("SLUS00594")));
    EXPECT_TRUE(
        lines(batch({ "--compression", "2" }).out).contains("SLUS00594: 2 pages, saved to OUT/SLUS00594/DOCUMENT.DAT"));

    // Nothing has changed since the last run, so both builds are due to --force.
    const CliRun forced = batch({ "--compression", "2", "--force" });
    EXPECT_EQ(lines(forced.out).first(), QStringLiteral("2 built, 0 up to date, 0 failed, 1 folders left out"));
}

TEST_F(CliBatch, AFailedGameStopsNoOtherKeepsItsOldDocumentAndExitsOne)
{
    const QString broken = game(QStringLiteral("SLUS00594"));
    game(QStringLiteral("SLES00001"));
    // A good run first, so that both games have a document that the next run could replace or
    // damage.
    ASSERT_EQ(batch().exitCode, 0);

    // Every entry of one game broken.
    QFile::remove(broken + "/b.txt");
    // With b.txt gone and a.png unreadable, no entry gives a page. One usable entry would make
    // this a build with a skipped entry, which exits with 3, not a failed game.
    writeBytes(broken + "/a.png", "no picture");
    // Marker texts tell the two results apart: the failed game's marker must survive, the other
    // must give way to a new document.
    writeBytes(document("SLUS00594"), "the old document");
    writeBytes(document("SLES00001"), "replaced by the forced build");
    const CliRun result = batch({ "--force" });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(lines(result.out),
        QStringList({ "1 built, 0 up to date, 1 failed, 0 folders left out",
            "SLES00001: 2 pages, saved to OUT/SLES00001/DOCUMENT.DAT",
            "SLUS00594: failed: Keine Seite wurde erstellt: Jeder Eintrag wurde übersprungen." }));
    // Skip messages carry the game code in front, which ties them to their game when several are
    // built in one run.
    EXPECT_TRUE(result.err.contains(QStringLiteral("SLUS00594: übersprungen: %1/a.png: ").arg(broken)))
        << result.err.toStdString();
    EXPECT_EQ(readBytes(document("SLUS00594")), QByteArray("the old document"));
    EXPECT_EQ(readBytes(document("SLES00001")), QByteArray("document SLES00001\n"));
    EXPECT_EQ(workFolders(), QStringList());
}

// The build options hold for each game as for a single build of it: the
// preparation for the entries of a folder, not for those of a project,
// which keep their own; --strict fails a game with a skipped entry.
TEST_F(CliBatch, BuildOptionsApplyToEveryGameAsToASingleBuild)
{
    // The script gets the code as `$1` and the folder of pages as `$2`, and keeps a copy of the
    // pages so that the test can measure them. The old copy is removed first because `cp -r` onto
    // an existing folder would put the new one inside it, and page() would go on reading the pages
    // of the earlier run.
    StandInPacker::installScript(program.path(), records.path(),
        QStringLiteral("rm -rf '%1/pages-'\"$1\"\ncp -r \"$2\" '%1/pages-'\"$1\"\n"
                       "printf 'document %s\\n' \"$1\" > DOCUMENT.DAT\n")
            .arg(records.path()));
    ASSERT_TRUE(QDir().mkpath(sources.file("SLUS00594")));
    picture("SLUS00594/a.png", { 640, 480 });
    ASSERT_TRUE(QDir().mkpath(sources.file("SLES00001")));
    picture("SLES00001/a.png", { 640, 480 });
    // The project lists its picture without any preparation, so a turned or cropped page for this
    // game would mean that the command line had reached into the project.
    writeBytes(sources.file("SLES00001/game.quorvel"), R"({"version": 1, "entries": [{"path": "a.png"}]})");
    // Measures the first page of the game's latest build. A missing copy gives a null image of
    // size 0 x 0, which matches none of the expected sizes.
    const auto page = [&](const char* code) {
        return QImage(records.file(QStringLiteral("pages-%1/0000.png").arg(QLatin1String(code)))).size();
    };

    // Turned, 640 x 480 becomes 480 x 640; scaled by 0.75 to a height of 480 it is 360 wide, on a
    // page that stays 480 wide. Left as it is, the same factor gives 480 x 360.
    const CliRun turned = batch({ "--rotate", "90" });
    ASSERT_EQ(turned.exitCode, 0) << turned.err.toStdString();
    EXPECT_EQ(page("SLUS00594"), QSize(480, 480)); // the folder's picture turned upright: 360 x 480 drawn
    EXPECT_EQ(page("SLES00001"), QSize(480, 360)); // the project's entry as the project has it

    // The crop of 320 x 80 is scaled by 1.5 to 480 x 120. The project's game stays up to date
    // although the options differ from the last run, because they have no effect on its entries.
    const CliRun cropped = batch({ "--crop", "320x80+0+0" });
    ASSERT_EQ(cropped.exitCode, 0) << cropped.err.toStdString();
    EXPECT_TRUE(lines(cropped.out).contains("SLUS00594: 1 page, saved to OUT/SLUS00594/DOCUMENT.DAT"));
    EXPECT_TRUE(lines(cropped.out).contains("SLES00001: up to date")); // nothing of it changed
    EXPECT_EQ(page("SLUS00594"), QSize(480, 120));

    // a.png still gives a page, so the failure below can come only from --strict and not from a
    // game without pages.
    writeBytes(sources.file("SLUS00594/zz-broken.png"), "no picture");
    writeBytes(document("SLUS00594"), "the old document");
    const CliRun strict = batch({ "--strict", "--force" });
    EXPECT_EQ(strict.exitCode, 1);
    EXPECT_TRUE(lines(strict.out).contains("SLUS00594: failed: --strict: 1 entry was skipped; no document was made"))
        << strict.out.toStdString();
    EXPECT_EQ(readBytes(document("SLUS00594")), QByteArray("the old document"));
    EXPECT_EQ(workFolders(), QStringList());
}

// A game built with a skipped entry ends the batch with 3, and so does its
// next run, whose up-to-date line names the entry again; a failed game gives
// 1; a folder that is not a game changes nothing.
TEST_F(CliBatch, ASkippedEntryGivesThreeAndTheRecordRemembersIt)
{
    game(QStringLiteral("SLUS00594"));
    writeBytes(sources.file("SLUS00594/zz-broken.png"), "no picture");
    game(QStringLiteral("SLES00001"));
    ASSERT_TRUE(QDir().mkpath(sources.file("Extras")));

    const CliRun first = batch();
    EXPECT_EQ(first.exitCode, 3) << first.err.toStdString();
    // The broken file is not counted among the pages: three files, two pages, one entry skipped.
    // It is named relative to its game folder.
    EXPECT_EQ(lines(first.out),
        QStringList({ "2 built, 0 up to date, 0 failed, 1 folders left out",
            "SLES00001: 2 pages, saved to OUT/SLES00001/DOCUMENT.DAT",
            "SLUS00594: 2 pages, saved to OUT/SLUS00594/DOCUMENT.DAT; 1 entry skipped: zz-broken.png" }));

    // Nothing is built here, so the name of the skipped entry must come from the record. Were it
    // forgotten, a second run would report success for a document that lacks an entry.
    const CliRun again = batch();
    EXPECT_EQ(again.exitCode, 3);
    EXPECT_EQ(lines(again.out),
        QStringList({ "0 built, 2 up to date, 0 failed, 1 folders left out", "SLES00001: up to date",
            "SLUS00594: up to date, 1 entry skipped: zz-broken.png" }));

    // A file taken away counts as a change as well. The game is built again, and the clean result
    // replaces the remembered skip, which brings the exit code back to 0.
    ASSERT_TRUE(QFile::remove(sources.file("SLUS00594/zz-broken.png")));
    const CliRun repaired = batch();
    EXPECT_EQ(repaired.exitCode, 0);
    EXPECT_TRUE(lines(repaired.out).contains("SLUS00594: 2 pages, saved to OUT/SLUS00594/DOCUMENT.DAT"));

    writeBytes(sources.file("SLES00001/zz-broken.png"), "no picture");
    // This name holds a game code, so unlike `Extras` the folder counts as a game; with nothing in
    // it to build, it fails.
    ASSERT_TRUE(QDir().mkpath(sources.file("SCES00001 Empty")));
    const CliRun failed = batch();
    EXPECT_EQ(failed.exitCode, 1); // a failed game outweighs a skipped entry
    EXPECT_TRUE(
        lines(failed.out)
            .contains("SLES00001: 2 pages, saved to OUT/SLES00001/DOCUMENT.DAT; 1 entry skipped: zz-broken.png"));
}

TEST_F(CliBatch, AProjectFolderBuildsItsEntriesAndTheProjectFileIsAnInput)
{
    const QString folder = sources.file("SLPM-00002 Project");
    ASSERT_TRUE(QDir().mkpath(folder + "/deep/er"));
    writeBytes(folder + "/deep/er/z.txt", "listed first\n");
    writeBytes(folder + "/a.txt", "listed second\n");
    writeBytes(folder + "/not-listed.txt", "the project's list decides\n");
    // The folder holds three text files and the project lists two, so `2 pages` shows that the
    // list is used and not the folder's contents.
    writeBytes(folder + "/game.quorvel",
        R"({"version": 1, "entries": [{"path": "deep/er/z.txt"}, {"path": "a.txt"}], "compression": 3})");
    const CliRun result = batch();
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(lines(result.out),
        QStringList({ "1 built, 0 up to date, 0 failed, 0 folders left out",
            "SLPM00002: 2 pages, saved to OUT/SLPM00002/DOCUMENT.DAT" }));

    // With a single game the sorted lines are the summary and then the game, so last() is the
    // game's line.
    EXPECT_EQ(lines(batch().out).last(), QStringLiteral("SLPM00002: up to date"));
    // Only the project file gets another modification time; the listed entries keep theirs.
    struct timespec times[2] = { { 0, UTIME_OMIT }, { 1700000000, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder + "/game.quorvel").constData(), times, 0), 0);
    EXPECT_EQ(lines(batch().out).last(), QStringLiteral("SLPM00002: 2 pages, saved to OUT/SLPM00002/DOCUMENT.DAT"));

    // The code comes from the folder name, so the failure can still be reported under SLPM00002.
    // The text files beside the project are not built in its place.
    writeBytes(folder + "/game.quorvel", "{ damaged");
    const CliRun damaged = batch();
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_TRUE(lines(damaged.out).last().startsWith(QStringLiteral("SLPM00002: failed: ")))
        << damaged.out.toStdString();
}

TEST_F(CliBatch, UsageErrorsAndAnOutputFolderInsideTheCollection)
{
    game(QStringLiteral("SLUS00594"));
    // Each row breaks one rule: --batch without --output-dir, --output-dir in a single build, a
    // file beside --batch, --game-code with --batch, zero jobs, and --force without --batch.
    const QList<QStringList> usage = {
        { "--batch", sources.path() },
        { "--output-dir", out.path(), "--game-code", "SLUS00594", "--output", out.file("x"), "a.png" },
        { "--batch", sources.path(), "--output-dir", out.path(), "a.png" },
        { "--batch", sources.path(), "--output-dir", out.path(), "--game-code", "SLUS00594" },
        { "--batch", sources.path(), "--output-dir", out.path(), "--jobs", "0" },
        { "--force", "--pages-only", out.path(), "a.png" },
    };
    for (const QStringList& arguments : usage) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const CliRun result = run(arguments, cli());
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.out.isEmpty());
    }
    // The arguments are well formed here and only the folders are unsuitable, so the exit code is
    // 1 and not 2. The refusal comes before the output folder is created; inside the collection it
    // would turn up among the game folders of the next run.
    const CliRun inside = run({ "--batch", sources.path(), "--output-dir", sources.file("out") }, cli());
    EXPECT_EQ(inside.exitCode, 1);
    EXPECT_TRUE(inside.err.contains("lies inside the collection")) << inside.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(sources.file("out")));
    const CliRun missing = run({ "--batch", sources.file("missing"), "--output-dir", out.path() }, cli());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(sources.file("missing"))) << missing.err.toStdString();
}

TEST_F(CliBatch, SigintOrSigtermStopsTheBatchAndLeavesNoPartialDocument)
{
    game(QStringLiteral("SLUS00594"));
    game(QStringLiteral("SLUS00595"));
    // The half document is written before the line with the process id, so it already exists when
    // the test learns of the packer. `exec` puts sleep in place of the shell, which keeps the
    // recorded id that of the sleeping process.
    StandInPacker::installScript(program.path(), records.path(),
        QStringLiteral("printf 'half' > DOCUMENT.DAT\n%1exec sleep 60\n").arg(packerPidLine()));
    // The checks at the end of a round also guarantee the next one an empty output folder.
    for (const int signal : { SIGINT, SIGTERM }) {
        SCOPED_TRACE(signal);
        QProcess process;
        const pid_t packer = startUntilThePackerRuns(
            process, { "--batch", sources.path(), "--output-dir", out.path(), "--jobs", "2" });
        ASSERT_GT(packer, 0) << process.readAllStandardError().constData();
        expectStoppedBy(process, signal);
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
        // Signal 0 sends nothing and only asks whether the process exists; a result other than 0
        // means that the packer is gone.
        EXPECT_NE(::kill(packer, 0), 0);
        EXPECT_EQ(workFolders(), QStringList());
        // Hidden files are listed too, so a `.quorvel-batch.json` left by the stopped run would be
        // noticed as well as a document.
        EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
}

// The real packer: a batch's document is byte for byte that of a single build
// of the same entries in the same order.
TEST_F(Cli, BatchDocumentIsTheSameAsASingleBuildOfTheFolder)
{
    const QString folder = sources.file("SLUS-00594 Nested");
    // As plain text `ch10` sorts before `ch2`; the batch has to order them by number.
    for (const char* sub : { "ch10", "ch2/inner" })
        ASSERT_TRUE(QDir().mkpath(folder + QLatin1Char('/') + QString::fromUtf8(sub)));
    picture("SLUS-00594 Nested/cover.png", { 900, 600 });
    picture("SLUS-00594 Nested/ch2/p1.jpg", { 1200, 1600 }, "JPG");
    writeBytes(folder + "/ch2/inner/notes.txt", "Text between the pictures.\n");
    picture("SLUS-00594 Nested/ch10/p1.png", { 480, 700 });
    writeBytes(folder + "/ch10/readme.md", "not an entry");

    const CliRun batch = run({ "--batch", sources.path(), "--output-dir", out.file("batch"), "--compression", "5" });
    ASSERT_EQ(batch.exitCode, 0) << batch.err.toStdString();
    // One game has one possible order of lines, so the output is compared unsorted: the game
    // first, then the summary. readme.md is not counted, which leaves 4 pages.
    EXPECT_EQ(batch.out,
        QStringLiteral("SLUS00594: 4 pages, saved to %1/SLUS00594/DOCUMENT.DAT\n1 built, 0 up to date, 0 failed, 0 "
                       "folders left out\n")
            .arg(out.file("batch")));

    // The files are given in the order that the batch must find by itself: the subfolder `inner`
    // before p1.jpg beside it, and cover.png at the end. The compression level is the same in both
    // runs, since the bytes depend on it.
    const CliRun single = run({ "--game-code", "SLUS00594", "--output", out.file("single.DAT"), "--compression", "5",
        folder + "/ch2/inner/notes.txt", folder + "/ch2/p1.jpg", folder + "/ch10/p1.png", folder + "/cover.png" });
    ASSERT_EQ(single.exitCode, 0) << single.err.toStdString();
    // ch2 before ch10, a folder's members together, cover after the chapters.
    const QByteArray built = readBytes(out.file("batch/SLUS00594/DOCUMENT.DAT"));
    // Two empty arrays would be equal as well, so that case is ruled out first.
    EXPECT_FALSE(built.isEmpty());
    EXPECT_EQ(built, readBytes(out.file("single.DAT")));
}

} // namespace
