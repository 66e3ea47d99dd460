// quorvel-cli run as a real program on what its entries become: the page
// preparation options, projects among the files, the exit status when
// entries are skipped and --strict, the summary line on a terminal, the
// note for text files that look like UTF-8, and the document tools.
#include "tests/cli/CliFixture.h"
#include "tests/preparation/SyntheticScans.h"
#include "tests/support/ArchiveFiles.h"
#include "tests/support/PageFileCheck.h"

#include <QDir>
#include <QImage>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace quorvel::test;

namespace {

QStringList pageNames(const QString& folder)
{
    return QDir(folder).entryList({ QStringLiteral("*.png") }, QDir::Files, QDir::Name);
}

TEST_F(Cli, PreparationOptionsHoldForEachPictureAndBadValuesAreUsageErrors)
{
    const QString wide = picture("wide.png", { 640, 480 });
    writeBytes(sources.file("a.txt"), "hello\n");
    // `page` is the size expected for the picture's page. The picture is scaled to fit 480 x 480
    // and the page stays 480 wide: 640 x 480 times 0.75 is 480 x 360, the crop of 320 x 240 times
    // 1.5 is 480 x 360 again, and 100 x 400 times 1.2 is 120 x 480 on a page of 480 x 480. Options
    // are given both with a space and with `=`, as both forms must work.
    const struct {
        QStringList options;
        QSize page;
    } cases[] = {
        { {}, { 480, 360 } },
        { { "--rotate", "90" }, { 480, 480 } }, // 480 x 640 upright: drawn 360 x 480
        { { "--rotate=270" }, { 480, 480 } },
        { { "--crop", "320x240+0+0" }, { 480, 360 } },
        { { "--crop=100x400+0+0" }, { 480, 480 } }, // taller than wide: 120 x 480 drawn
        { { "--rotate", "90", "--crop", "480x100+0+0" }, { 480, 100 } }, // the crop is of the turned picture
        { { "--clean" }, { 480, 360 } },
    };
    // Numbers the output folders so that each case writes into a new one. Its final value is used
    // again below to find the pages of the last case.
    int n = 0;
    for (const auto& [options, page] : cases) {
        SCOPED_TRACE(options.join(' ').toStdString());
        const QString pages = out.file(QStringLiteral("p%1").arg(n++));
        // The picture is named before the text file, so page 0 is the picture and page 1 the text,
        // whose height of 200 comes from --text-height.
        const CliRun result = run(options
            + QStringList {
                "--no-file-name", "--text-height", "200", "--pages-only", pages, wide, sources.file("a.txt") });
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(pageNames(pages).size(), 2);
        EXPECT_EQ(pageSize(pages, 0), page);
        EXPECT_EQ(pageSize(pages, 1), QSize(480, 200)); // the text file ignores the preparation
    }

    // Cleaned up, a tinted sheet comes out white (the blue picture above
    // stays blue: a picture keeps its colours).
    QImage sheet(640, 480, QImage::Format_RGB32);
    // An even pale tone stands for tinted paper. It must become pure white, which is checked in
    // the middle of the 480 x 360 page.
    sheet.fill(QColor(228, 220, 196));
    ASSERT_TRUE(sheet.save(sources.file("sheet.png")));
    const CliRun cleaned = run({ "--clean", "--pages-only", out.file("sheet"), sources.file("sheet.png") });
    ASSERT_EQ(cleaned.exitCode, 0) << cleaned.err.toStdString();
    EXPECT_EQ(QImage(out.file("sheet/0000.png")).pixel(240, 180), qRgb(255, 255, 255));
    // n - 1 is the last row of the table, the one with --clean alone, so that row has to stay last
    // for this check to read the right page.
    EXPECT_EQ(QImage(out.file(QStringLiteral("p%1/0000.png").arg(n - 1))).pixel(240, 180), qRgb(10, 120, 200));

    // --split is a flag: the next argument stays a file.
    for (const char* split : { "--split", "--split=ltr", "--split=rtl" }) {
        // The folder takes its name from the flag without the two dashes, such as `split=ltr`,
        // which gives each run its own. Were `wide` taken as the value of a bare --split, no file
        // would be left to work on.
        const CliRun result = run({ "--pages-only", out.file(QString::fromLatin1(split).mid(2)), split, wide });
        EXPECT_EQ(result.exitCode, 0) << split << ": " << result.err.toStdString();
    }

    // `message` is the start of the first line on stderr. For --crop and --split it ends after the
    // quoted value, so the explanation that follows is left open.
    const struct {
        QStringList options;
        const char* message;
    } bad[] = {
        { { "--rotate", "45" }, "quorvel-cli: bad value for --rotate: \"45\" (90, 180 or 270 degrees clockwise)\n" },
        { { "--crop", "0x10+0+0" }, "quorvel-cli: bad value for --crop: \"0x10+0+0\"" },
        { { "--crop=10x10" }, "quorvel-cli: bad value for --crop: \"10x10\"" },
        { { "--split=up" }, "quorvel-cli: bad value for --split: \"up\"" },
    };
    // The runs can share one output folder because a usage error must be found before anything is
    // created; the check after the loop covers them all.
    for (const auto& [options, message] : bad) {
        const CliRun result = run(options + QStringList { "--pages-only", out.file("bad"), wide });
        EXPECT_EQ(result.exitCode, 2) << options.join(' ').toStdString();
        EXPECT_TRUE(result.err.startsWith(QLatin1String(message))) << result.err.toStdString();
        EXPECT_EQ(result.err.count(QLatin1Char('\n')), 2) << result.err.toStdString(); // and "Run ... --help"
    }
    EXPECT_FALSE(QFileInfo::exists(out.file("bad")));
}

// Exit status 3 when entries were skipped but something was made; --strict
// makes nothing then, and every skipped entry is listed.
TEST_F(CliBuild, SkippedEntriesExitWithThreeAndStrictRefusesThem)
{
    StandInPacker::install(program.path(), records.path());
    const QString good = picture("good.png", { 640, 480 });
    // At 100 x 100 this picture is too small for the 200x200 crop used below, while good.png has
    // room for it. It is skipped only in the run with that crop.
    const QString small = picture("small.png", { 100, 100 });
    writeBytes(sources.file("broken.png"), "no picture");
    const QString broken = sources.file("broken.png");
    const QString target = out.file(QStringLiteral("DOCUMENT.DAT"));
    const QStringList build = { "--game-code", "SLUS00594", "--output", target };

    // One usable entry is enough for a document: it is written, and the skip shows only in the
    // messages and in the status 3.
    const CliRun partly = run(build + QStringList { good, broken }, cli());
    EXPECT_EQ(partly.exitCode, 3) << partly.err.toStdString();
    EXPECT_EQ(readBytes(target), QByteArray("document SLUS00594\n"));
    // Removed so that the later check for a missing document speaks of the strict run and not of
    // this one.
    QFile::remove(target);

    // The crop fits the first picture, not the second: the message names it.
    const CliRun strict = run(build + QStringList { "--strict", "--crop", "200x200+0+0", good, small, broken }, cli());
    EXPECT_EQ(strict.exitCode, 1);
    // Both skipped files must be named, so --strict does not stop at the first one: the remaining
    // entries are still tried, and the user sees all that has to be put right in one go.
    EXPECT_TRUE(strict.err.contains(QStringLiteral("übersprungen: %1: ").arg(small))) << strict.err.toStdString();
    EXPECT_TRUE(strict.err.contains(QStringLiteral("200x200+0+0"))) << strict.err.toStdString();
    EXPECT_TRUE(strict.err.contains(QStringLiteral("übersprungen: %1: ").arg(broken))) << strict.err.toStdString();
    // The count comes after the skip messages, as the last line: small.png and broken.png make 2.
    EXPECT_TRUE(
        strict.err.endsWith(QStringLiteral("quorvel-cli: --strict: 2 entries were skipped; no document was made\n")))
        << strict.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    // One packer run records two arguments, the game code and the folder of pages.
    EXPECT_TRUE(StandInPacker::recorded(records.path(), "args").size() == 2); // only the first build's packer ran
    EXPECT_EQ(workFolders(), QStringList());

    // With nothing skipped, --strict changes nothing, and the build ends with 0.
    const CliRun strictGood = run(build + QStringList { "--strict", good }, cli());
    EXPECT_EQ(strictGood.exitCode, 0) << strictGood.err.toStdString();

    // --pages-only follows the same rules.
    const struct {
        // A broken file alone gives 1 and not 3, because no page was made at all. With --strict,
        // the good file beside a broken one leaves no page either, so the folder holds 0 pages and
        // not 1.
        QStringList arguments;
        int exitCode;
        int pages;
    } pagesOnly[] = {
        { { good, broken }, 3, 1 },
        { { broken }, 1, 0 },
        { { "--strict", good, broken }, 1, 0 },
        { { "--strict", good }, 0, 1 },
    };
    int n = 0;
    for (const auto& [arguments, exitCode, pages] : pagesOnly) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const QString folder = out.file(QStringLiteral("pages%1").arg(n++));
        const CliRun result = run(QStringList { "--pages-only", folder } + arguments);
        EXPECT_EQ(result.exitCode, exitCode) << result.err.toStdString();
        // A count of 0 holds both for an empty folder and for one that was never created.
        EXPECT_EQ(pageNames(folder).size(), pages);
    }
}

TEST_F(Cli, TheSummaryLineIsForATerminalOnly)
{
    const QString good = picture("good.png", { 640, 480 });
    writeBytes(sources.file("broken.png"), "no picture");
    const QString pages = out.file(QStringLiteral("pages"));
    // script(1) gives the program a pseudo-terminal; its output is the terminal's.
    QProcess process;
    process.setProcessEnvironment(environment());
    // script takes the command as one string and hands it to a shell, so the paths are put in
    // single quotes.
    const QString command
        = QStringLiteral("'%1' --pages-only '%2' '%3' '%4'")
              .arg(binDir() + QStringLiteral("/quorvel-cli"), pages, good, sources.file("broken.png"));
    // `-q` keeps script's own start and end messages out of the output, `-e` passes on the exit
    // status of the program, without which the check for 3 would see script's own, and `-c` gives
    // the command. The transcript file is not needed and goes to /dev/null.
    process.start(QStringLiteral("script"), { "-qec", command, "/dev/null" });
    ASSERT_TRUE(process.waitForFinished(120000));
    // On the pseudo-terminal stdout and stderr of the program arrive in one stream, so reading the
    // standard output of script gets both.
    const QString terminal = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 3) << terminal.toStdString();
    // The progress counts entries and not pages: it reaches 2 of 2 although one of them was
    // skipped.
    EXPECT_TRUE(terminal.contains(QStringLiteral("[2/2]"))) << terminal.toStdString();
    // A terminal ends its lines with a carriage return and a line feed; trimmed() removes them
    // before the end is compared.
    EXPECT_TRUE(terminal.trimmed().endsWith(QStringLiteral("1 page written to %1; 1 entry skipped").arg(pages)))
        << terminal.toStdString();

    // Without a terminal, stderr holds the skip alone.
    const CliRun piped = run({ "--pages-only", out.file("piped"), good, sources.file("broken.png") });
    // The entries and the status are the same as on the terminal; the one line left is the skip
    // message, without progress or summary.
    EXPECT_EQ(piped.exitCode, 3);
    EXPECT_EQ(piped.err.count(QLatin1Char('\n')), 1) << piped.err.toStdString();
}

TEST_F(Cli, ATextFileThatLooksLikeUtf8InAnEightBitSetGetsANote)
{
    // A note is due when the charset is an eight-bit one and the file either starts with the UTF-8
    // byte-order mark or is valid UTF-8 with characters beyond ASCII. Plain ASCII reads the same
    // both ways, and the byte E9 before a space is not valid UTF-8, so neither gets one. The
    // UTF-16 row gives its length of 10 because the text holds zero bytes, which would end a plain
    // string literal early; its literal is split because `\xFE` would otherwise take in the `c`
    // that follows.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* charset;
        bool note;
    } cases[] = {
        { "utf8.txt", "caf\xC3\xA9 na\xC3\xAFve\n", "western", true },
        { "bom.txt", "\xEF\xBB\xBFplain\n", "cyrillic", true },
        { "cp1252.txt", "caf\xE9 na\xEFve\n", "western", false }, { "ascii.txt", "plain\n", "western", false },
        { "read-as-utf8.txt", "caf\xC3\xA9\n", "utf-8", false },
        { "utf16.txt",
            QByteArray("\xFF\xFE"
                       "c\0a\0f\0\xE9\0",
                10),
            "western", false },
        { "cut.txt", "caf\xC3", "western", false }, // a character cut short at the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(sources.file(c.name), c.bytes);
        const QString pages = out.file(QString::fromLatin1(c.name) + QStringLiteral(".pages"));
        // The program runs inside `sources` with the bare file name, so the note shows `utf8.txt`
        // and no temporary path.
        const CliRun result
            = run({ "--charset", c.charset, "--pages-only", pages, c.name }, binDir() + "/quorvel-cli", sources.path());
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        // The whole of stderr is compared, so the rows without a note also prove that nothing else
        // is printed.
        EXPECT_EQ(result.err,
            c.note ? QStringLiteral("note: %1 looks like UTF-8; --charset utf-8 reads it so\n").arg(c.name)
                   : QString());
        EXPECT_EQ(pageNames(pages).size(), 1);
    }
}

TEST_F(Cli, EachEntrySaysWhatItsPreparationDidOrWhyNot)
{
    writeBytes(sources.file("a.txt"), "hello\n");
    picture("tall.png", { 480, 640 });
    // An image twice as wide as high, which the split can divide into two pages; tall.png is the
    // opposite case, not wider than high.
    ASSERT_TRUE(spread(QSize(1600, 800), 800, 20, 40).save(sources.file("spread.png")));
    const QString text = QStringLiteral("note: a.txt: a text file is laid out as it is: not prepared\n");
    // With --prepare-scans the note names the steps that took effect, whereas the rows with single
    // options expect only what was not done or not found. In the third row tall.png stays one page
    // and spread.png becomes two, which makes 3; `page 1-2` shows the split there. Page numbers
    // start again at 1 for each entry.
    const struct {
        QStringList options;
        QStringList files;
        QString err;
        int pages;
    } cases[] = {
        { { "--prepare-scans" }, { "a.txt", "spread.png" },
            text + QStringLiteral("note: spread.png: page 1-2: split, trimmed, cleaned up\n"), 3 },
        { { "--deskew" }, { "a.txt" }, text, 1 },
        { { "--split", "--deskew" }, { "tall.png", "spread.png" },
            QStringLiteral("note: tall.png: page 1: not split (not wider than high), no skew found\n"
                           "note: spread.png: page 1-2: no skew found\n"),
            3 },
        { { "--trim" }, { "spread.png" }, QString(), 1 },
    };
    int n = 0;
    for (const auto& [options, files, err, count] : cases) {
        SCOPED_TRACE(options.join(' ').toStdString());
        const QString pages = out.file(QStringLiteral("n%1").arg(n++));
        // The file names are relative to the working directory, which keeps the notes free of
        // temporary paths.
        const CliRun result
            = run(options + QStringList { "--pages-only", pages } + files, binDir() + "/quorvel-cli", sources.path());
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(result.err, err);
        EXPECT_EQ(pageNames(pages).size(), count);
    }
}

// A member an archive cannot give is reported once, naming the archive as
// the entry and the member in it, each once.
TEST_F(Cli, ASkippedArchiveMemberNamesTheArchiveAndTheMemberOnce)
{
    const QString locked = sources.file("locked.zip");
    // This kind of zip encryption hides the contents of a member but not its name, so the program
    // can still say which member it could not read.
    writeBytes(locked, makeArchive(ArchiveKind::Zip, { { "c.png", "secret" } }, "zip:encryption=zipcrypt", "pass"));
    const QString good = picture("good.png", { 480, 100 });
    const CliRun result = run({ "--pages-only", out.file("pages"), locked, good });
    // good.png still gives a page, so the run ends with 3 and not with 1.
    EXPECT_EQ(result.exitCode, 3) << result.err.toStdString();
    EXPECT_EQ(result.err, QStringLiteral("übersprungen: %1: c.png: encrypted\n").arg(locked));
}

// With the default script a text file that is UTF-8 throughout (or starts
// with its byte-order mark) is read as UTF-8, with a note; any other file,
// and every file when --charset names a script, is read in the script.
TEST_F(Cli, TheDefaultScriptReadsAUtf8TextFileAsUtf8)
{
    // The literal is split after `\xBC` and `\x9F` because a hex escape takes in all hex digits
    // that follow, and the `c` and the `e` of the next letters are such digits.
    const QByteArray german = "Dr\xC3\xBC"
                              "cke auf Gr\xC3\xB6\xC3\x9F"
                              "enwahn f\xC3\xBCr 5 \xE2\x82\xAC\n";
    // `utf8` and `note` are separate because an ASCII file gives the same pages either way but
    // deserves no note. A byte-order mark settles the matter even when a later byte is not valid
    // UTF-8, as in bom-broken.txt. late.txt has its only bad byte after more than 70000 good ones,
    // so looking at the start of the file alone would judge it wrongly. `--charset default`
    // written out counts as a choice and is not the same as leaving the option away.
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList charset;
        bool utf8; // the pages are those of --charset utf-8
        bool note; // with the note that it was read so
    } cases[] = {
        { "anleitung.txt", german, {}, true, true },
        { "bom.txt", "\xEF\xBB\xBFplain\n", {}, true, true },
        { "bom-broken.txt",
            "\xEF\xBB\xBF"
            "caf\xE9\n",
            {}, true, true },
        { "cp1252.txt", "caf\xE9 na\xEFve\n", {}, false, false },
        { "ascii.txt", "plain\n", {}, true, false }, // the same either way
        // Valid at the start, not at the end: read in the script, with the old hint.
        { "late.txt", german + QByteArray(70000, 'x') + "\xE9\n", {}, false, false },
        { "chosen.txt", german, { "--charset", "default" }, false, false },
        { "chosen-western.txt", german, { "--charset", "western" }, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        writeBytes(sources.file(name), c.bytes);
        const QString pages = out.file(name + QStringLiteral(".pages"));
        // For the rows with an empty charset list no --charset is passed at all, which is what
        // lets the program choose UTF-8 by itself.
        const CliRun result
            = run(c.charset + QStringList { "--pages-only", pages, name }, binDir() + "/quorvel-cli", sources.path());
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        // contains() and not a comparison of the whole text, because a row without this note may
        // print the other hint about UTF-8.
        EXPECT_EQ(result.err.contains(QStringLiteral("note: %1 wird als UTF-8 gelesen\n").arg(name)), c.note)
            << result.err.toStdString();
        const QString utf8Pages = out.file(name + QStringLiteral(".utf8"));
        // A reference run of the same file, read as UTF-8 on request. Comparing its page with the
        // one above shows which reading the program chose.
        ASSERT_EQ(
            run({ "--charset", "utf-8", "--pages-only", utf8Pages, name }, binDir() + "/quorvel-cli", sources.path())
                .exitCode,
            0);
        // Makes sure that a page was written, so that the comparison below is not one between two
        // missing files.
        ASSERT_FALSE(pageNames(pages).isEmpty());
        // In the rows with `utf8` false the pages must differ. Those files all hold bytes beyond
        // ASCII, which come out as other characters in the other reading.
        EXPECT_EQ(readBytes(pages + QStringLiteral("/0000.png")) == readBytes(utf8Pages + QStringLiteral("/0000.png")),
            c.utf8);
    }
}

// A project among the files gives its entries with their preparation, and
// its choices where the command line sets none.
TEST_F(CliBuild, AProjectGivesItsEntriesAndChoicesAndTheCommandLineOverridesThem)
{
    StandInPacker::install(program.path(), records.path());
    picture("wide.png", { 640, 480 });
    writeBytes(sources.file("notes.txt"), "hello\n");
    const QString project = sources.file(QStringLiteral("list.quorvel"));
    // The project sets values that differ from those given on the command line below, so each
    // check can tell which side won: compression 3 against 7, text height 300 against 200, and
    // SCES11111 against SLUS00594.
    writeBytes(project,
        R"({ "gameCode": "SCES11111", "compression": 3, "text": { "height": 300, "fileNameHeading": false },
             "entries": [ { "path": "wide.png", "rotate": 90, "crop": [0, 0, 480, 100] }, { "path": "notes.txt" } ] })");
    const QString after = picture("after.png", { 640, 480 });

    const QString pages = out.file(QStringLiteral("pages"));
    // --rotate 180 holds for after.png alone. The project's wide.png keeps its own turn by 90
    // degrees and its crop, which leaves 480 x 100, and the text page keeps the project's height
    // of 300.
    const CliRun fromProject = run({ "--pages-only", pages, "--rotate", "180", project, after });
    ASSERT_EQ(fromProject.exitCode, 0) << fromProject.err.toStdString();
    ASSERT_EQ(pageNames(pages).size(), 3);
    // The second argument of readPageFile follows the compression level in force: 3 from the
    // project here, 7 from the command line further down.
    EXPECT_EQ(readPageFile(readBytes(pages + QStringLiteral("/0000.png")), 3).size, QSize(480, 100));
    EXPECT_EQ(readPageFile(readBytes(pages + QStringLiteral("/0001.png")), 3).size, QSize(480, 300));
    EXPECT_EQ(pageSize(pages, 2), QSize(480, 360)); // the command line's entry, turned upside down
    EXPECT_EQ(QImage(pages + QStringLiteral("/0002.png")).pixel(0, 0), QImage(after).pixel(0, 0));

    const QString overridden = out.file(QStringLiteral("overridden"));
    // Both options are also set in the project, and the command line has to win over each of them.
    ASSERT_EQ(run({ "--pages-only", overridden, "--text-height", "200", "--compression", "7", project }).exitCode, 0);
    EXPECT_EQ(readPageFile(readBytes(overridden + QStringLiteral("/0001.png")), 7).size, QSize(480, 200));

    // The project's game code serves when none is given, and --game-code overrides it.
    const QString target = out.file(QStringLiteral("DOCUMENT.DAT"));
    const CliRun built = run({ "--output", target, project }, cli());
    ASSERT_EQ(built.exitCode, 0) << built.err.toStdString();
    EXPECT_EQ(readBytes(target), QByteArray("document SCES11111\n"));
    // The packer was handed one numbered page for each of the project's two entries.
    EXPECT_EQ(StandInPacker::recorded(records.path(), "listing"), (QStringList { "0000.png", "0001.png" }));
    ASSERT_EQ(run({ "--game-code", "SLUS00594", "--output", target, project }, cli()).exitCode, 0);
    EXPECT_EQ(readBytes(target), QByteArray("document SLUS00594\n"));

    // Without a game code anywhere, or with a project that cannot be read.
    writeBytes(sources.file("bare.quorvel"), R"({ "entries": [ { "path": "wide.png" } ] })");
    // A missing game code is a usage error with status 2, because the user can supply it on the
    // command line; the message names the option to use.
    const CliRun noCode = run({ "--output", target, sources.file("bare.quorvel") }, cli());
    EXPECT_EQ(noCode.exitCode, 2);
    EXPECT_TRUE(noCode.err.contains(QStringLiteral("--game-code"))) << noCode.err.toStdString();
    // The value 45 is refused as it is for --rotate, but a bad value inside a project file gives
    // status 1 and not 2. Entries are counted from 1 in the message.
    writeBytes(sources.file("broken.quorvel"), R"({ "entries": [ { "path": "wide.png", "rotate": 45 } ] })");
    const CliRun broken = run({ "--pages-only", out.file("none"), sources.file("broken.quorvel") });
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_TRUE(broken.err.startsWith(QStringLiteral("quorvel-cli: %1: entry 1:").arg(sources.file("broken.quorvel"))))
        << broken.err.toStdString();
    EXPECT_EQ(pageNames(out.file("none")).size(), 0);
}

// A project entry whose name is not UTF-8 is opened by its bytes and shown escaped.
TEST_F(Cli, AProjectEntryNamedByBytesThatAreNotUtf8IsOpened)
{
    // The byte FF never occurs in UTF-8, so the path is put together as bytes, and the file is
    // created with open() and write() instead of the Qt file classes.
    const QByteArray name = QFile::encodeName(sources.path()) + "/bad\xff.png";
    const QByteArray picturePng = readBytes(picture("a.png", { 640, 480 }));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, picturePng.constData(), std::size_t(picturePng.size())), ssize_t(picturePng.size()));
    ::close(fd);
    // `path` is the form to show and `pathBytes` carries the real name. The doubled backslash is a
    // JSON escape, so the shown name holds one backslash followed by `xff`. No file is created for
    // the second entry, which therefore has to be skipped.
    writeBytes(sources.file("raw.quorvel"),
        R"({ "entries": [ { "path": "bad\\xff.png", "pathBytes": "YmFk/y5wbmc=", "rotate": 90 },
                          { "path": "gone\\xfe.png", "pathBytes": "Z29uZf4ucG5n" } ] })");
    const QString pages = out.file(QStringLiteral("pages"));
    const CliRun result = run({ "--pages-only", pages, sources.file("raw.quorvel") });
    EXPECT_EQ(result.exitCode, 3) << result.err.toStdString();
    EXPECT_EQ(pageNames(pages), QStringList { "0000.png" });
    // The size of 480 x 480 shows that the entry was opened and also turned by 90 degrees;
    // unturned it would be 480 x 360.
    EXPECT_EQ(pageSize(pages, 0), QSize(480, 480));
    EXPECT_TRUE(result.err.startsWith(QStringLiteral("übersprungen: %1/gone\\xfe.png: ").arg(sources.path())))
        << result.err.toStdString();
    EXPECT_FALSE(result.err.contains(QStringLiteral("quorvel-cli-"))) << result.err.toStdString();
    ::unlink(name.constData()); // Qt cannot name it to remove the folder
}

// --list, --check and --extract run the packer beside the program.
TEST_F(Cli, TheDocumentToolsRunThePacker)
{
    const QString document = out.file(QStringLiteral("DOCUMENT.DAT"));
    ASSERT_EQ(run({ "--game-code", "SLUS00594", "--output", document, picture("a.png", { 640, 480 }),
                      picture("b.png", { 480, 100 }) })
                  .exitCode,
        0);
    const CliRun list = run({ "--list", document });
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_TRUE(list.out.contains(QStringLiteral("Game code: SLUS00594"))) << list.out.toStdString();
    const CliRun check = run({ "--check", document });
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.out, QStringLiteral("%1: good, game code SLUS00594, 2 pages\n").arg(document));
    // The pages come out under the numbered names that a --pages-only run uses.
    const CliRun extract = run({ "--extract", document, out.file("pages") });
    EXPECT_EQ(extract.exitCode, 0) << extract.err.toStdString();
    EXPECT_EQ(pageNames(out.file("pages")), (QStringList { "0000.png", "0001.png" }));

    QByteArray damaged = readBytes(document);
    // Exclusive or with a value other than 0 always changes the byte, whereas storing a fixed
    // value might happen to match what is already there.
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    writeBytes(out.file("damaged.dat"), damaged);
    const CliRun bad = run({ "--check", out.file("damaged.dat") });
    EXPECT_EQ(bad.exitCode, 1);
    // The message starts with the packer's name and not with `quorvel-cli: `, since it is the
    // packer's own message passed on.
    EXPECT_TRUE(bad.err.startsWith(QStringLiteral("folvane.exe: "))) << bad.err.toStdString();
    // The packer's lines as lines, as the packer itself writes them.
    const CliRun packer = run({ "--check", out.file("damaged.dat") }, binDir() + QStringLiteral("/folvane.exe"));
    EXPECT_EQ(bad.err, packer.err);
    EXPECT_TRUE(bad.err.endsWith(QLatin1Char('\n')));
    // A backslash followed by `n` in the text would mean that the line breaks had been escaped on
    // the way.
    EXPECT_FALSE(bad.err.contains(QStringLiteral("\\n"))) << bad.err.toStdString();

    // `message` is only a part of what stderr must contain. The rows cover a file too many, a
    // missing target folder, two tools at once, and a tool together with a page run.
    const struct {
        QStringList arguments;
        const char* message;
    } usage[] = {
        { { "--list", document, "extra.png" }, "--list DOC takes no further files" },
        { { "--extract", document }, "--extract DOC DIR takes one folder" },
        { { "--list", document, "--check", document }, "give one of --list, --check and --extract" },
        { { "--check", document, "--pages-only", "p" }, "cannot be combined" },
    };
    for (const auto& [arguments, message] : usage) {
        const CliRun result = run(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.err.contains(QLatin1String(message))) << result.err.toStdString();
    }

    // A copy of the program without the packer beside it says so.
    TempDir lone;
    ASSERT_TRUE(QFile::copy(binDir() + QStringLiteral("/quorvel-cli"), lone.file(QStringLiteral("quorvel-cli"))));
    QFile::setPermissions(lone.file(QStringLiteral("quorvel-cli")), QFile::ReadOwner | QFile::ExeOwner);
    // The packer is looked for beside the program that was started, so this copy cannot fall back
    // on the one in binDir(). The arguments are right and only the installation is incomplete,
    // hence 1 and not 2.
    const CliRun missing = run({ "--list", document }, lone.file(QStringLiteral("quorvel-cli")));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("folvane.exe or cygwin1.dll not found")))
        << missing.err.toStdString();
}

} // namespace
