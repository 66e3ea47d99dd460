// quorvel-cli run as a real program: pages only, and the whole build with a
// stand-in packer beside a copy of the program; the command lines of all
// three programs.
#include "core/Version.h"
#include "tests/cli/CliFixture.h"
#include "tests/support/EncodedPictures.h"
#include "tests/support/PageFileCheck.h"
#include "tests/support/StandInPacker.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace quorvel::test;

namespace {

TEST_F(Cli, PagesOnlyScalesEachPictureByThePageRulesAndSkipsBrokenOnes)
{
    writeBytes(sources.file("broken.png"), "no picture");
    const QStringList files = {
        picture("a.png", { 640, 480 }),
        picture("b.jpg", { 1920, 1080 }),
        sources.file("broken.png"),
        picture("c.bmp", { 1920, 1082 }),
        picture("d.png", { 481, 480 }),
        picture("e.png", { 480, 481 }),
        picture("f.jpeg", { 100, 1000 }),
        picture("g.png", { 480, 2048 }),
        picture("h.png", { 480, 300 }),
    };
    const QString pages = out.file(QStringLiteral("pages"));
    const CliRun result = run(QStringList { "--pages-only", pages, "--compression", "4" } + files);
    ASSERT_EQ(result.exitCode, 3) << result.err.toStdString(); // made, with an entry skipped
    EXPECT_EQ(result.err.count(QStringLiteral("übersprungen: ")), 1);
    EXPECT_TRUE(result.err.contains(QStringLiteral("übersprungen: %1: PNG").arg(files[2]))) << result.err.toStdString();

    const std::pair<QSize, QSize> expected[] = {
        { { 480, 360 }, { 480, 360 } },
        { { 480, 270 }, { 480, 270 } },
        { { 480, 270 }, { 480, 270 } },
        { { 480, 479 }, { 480, 479 } },
        { { 480, 480 }, { 479, 480 } },
        { { 480, 480 }, { 48, 480 } },
        { { 480, 480 }, { 112, 480 } },
    };
    for (int page = 0; page < 7; ++page) {
        SCOPED_TRACE(page);
        const QByteArray png = readBytes(pages + QStringLiteral("/%1.png").arg(page, 4, 10, QLatin1Char('0')));
        const PageFileReading reading = readPageFile(png, 4);
        ASSERT_EQ(reading.problem, QString());
        EXPECT_EQ(reading.size, expected[page].first);
        // The picture stands at the left; the rest of the page is black.
        const QSize drawn = expected[page].second;
        const QImage image = QImage::fromData(png);
        EXPECT_NE(image.pixel(drawn.width() - 1, drawn.height() - 1), qRgb(0, 0, 0));
        if (drawn.width() + 1 < 480) {
            EXPECT_EQ(image.pixel(drawn.width() + 1, 0), qRgb(0, 0, 0));
        }
    }
    EXPECT_EQ(readBytes(pages + QStringLiteral("/0007.png")), readBytes(files[8])); // copied unchanged
    EXPECT_EQ(QDir(pages).entryList(QDir::Files).size(), 8);
}

TEST_F(Cli, PagesOnlyTakesTiffAndWebpAndTurnsAPhonePhotoUpright)
{
    // Stored sideways: the left half (red) is the top of the upright picture.
    QImage sideways(640, 480, QImage::Format_RGB32);
    sideways.fill(QColor(0, 0, 255));
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 320; ++x)
            sideways.setPixel(x, y, qRgb(255, 0, 0));
    }
    QImage plain(960, 480, QImage::Format_RGB32);
    plain.fill(QColor(10, 120, 200));
    const QString jpegPath = sources.file("phone.jpg");
    ASSERT_TRUE(sideways.save(jpegPath, "JPEG", 95));
    writeBytes(jpegPath, withExifOrientation(readBytes(jpegPath), 6));
    writeBytes(sources.file("scan.tif"), tiffFile(sideways));
    writeBytes(sources.file("photo.webp"), webpFile(plain, false));

    const QString pages = out.file(QStringLiteral("pages"));
    const CliRun result
        = run({ "--pages-only", pages, jpegPath, sources.file("scan.tif"), sources.file("photo.webp") });
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.err, QString());
    EXPECT_EQ(pageSize(pages, 0), QSize(480, 480)); // 480 x 640 upright: drawn 360 x 480
    EXPECT_EQ(pageSize(pages, 1), QSize(480, 360));
    EXPECT_EQ(pageSize(pages, 2), QSize(480, 240));
    const QImage phone(pages + QStringLiteral("/0000.png"));
    EXPECT_EQ(phone.pixel(400, 100), qRgb(0, 0, 0)); // right of the drawn picture
    EXPECT_GT(qRed(phone.pixel(180, 100)), 200);
    EXPECT_GT(qBlue(phone.pixel(180, 380)), 200);
}

TEST_F(Cli, AFolderAmongTheFilesGivesItsEntriesAndThoseOfItsSubfoldersInNameOrderInItsPlace)
{
    const QString first = picture("first.png", { 480, 100 });
    ASSERT_TRUE(QDir(sources.path()).mkpath(QStringLiteral("album/sub")));
    const QString b = picture("album/b.png", { 480, 300 });
    const QString a = picture("album/a.png", { 480, 200 });
    writeBytes(sources.file("album/c.txt"), "a line of text\n");
    writeBytes(sources.file("album/readme.md"), "not an entry");
    const QString deeper = picture("album/sub/deeper.png", { 480, 50 }); // as in a batch's game folder
    const QString last = picture("last.png", { 480, 400 });

    const QString pages = out.file(QStringLiteral("pages"));
    const CliRun result = run({ "--pages-only", pages, first, sources.file("album"), last });
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.err, QString());
    const QStringList names = QDir(pages).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 6) << names.join(' ').toStdString();
    const QString expected[] = { first, a, b, QString(), deeper, last };
    for (int page = 0; page < 6; ++page) {
        if (!expected[page].isEmpty()) {
            EXPECT_EQ(readBytes(pages + QLatin1Char('/') + names[page]), readBytes(expected[page])) << page;
        }
    }
    EXPECT_EQ(pageSize(pages, 3).width(), 480); // the text page

    ASSERT_TRUE(QDir(sources.path()).mkpath(QStringLiteral("empty")));
    const CliRun none = run({ "--pages-only", out.file(QStringLiteral("none")), sources.file("empty") });
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, QStringLiteral("quorvel-cli: The folders given hold no pictures or text files\n"));
}

TEST_F(Cli, TextFilesContinueTheNumberingAndKeepToColumnsOneTo478)
{
    QByteArray text;
    for (int i = 0; i < 60; ++i)
        text += QByteArray(200, 'W') + "\n";
    writeBytes(sources.file("long.TXT"), text);
    const QString pages = out.file(QStringLiteral("pages"));
    const CliRun result = run({ "--pages-only", pages, "--background", "#102030", "--font-color", "#ffffff",
        "--no-file-name", picture("a.png", { 100, 100 }), sources.file("long.TXT") });
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QStringList names = QDir(pages).entryList(QDir::Files, QDir::Name);
    ASSERT_GT(names.size(), 3);
    for (int i = 1; i < names.size(); ++i) {
        const QByteArray png = readBytes(pages + QLatin1Char('/') + names[i]);
        const PageFileReading reading = readPageFile(png, 6);
        ASSERT_EQ(reading.problem, QString()) << names[i].toStdString();
        EXPECT_EQ(reading.size, QSize(480, 248));
        const QImage page = QImage::fromData(png);
        for (int y = 0; y < page.height(); ++y) {
            EXPECT_EQ(page.pixel(0, y), qRgb(0x10, 0x20, 0x30));
            EXPECT_EQ(page.pixel(479, y), qRgb(0x10, 0x20, 0x30));
        }
    }
}

TEST_F(Cli, RefusesBadUsageAndAFolderThatHoldsFiles)
{
    writeBytes(out.file("stray.txt"), "x");
    const QString picturePath = picture("a.png", { 10, 10 });
    const std::pair<QStringList, int> cases[] = {
        { {}, 2 },
        { { "--pages-only" }, 2 },
        { { "--pages-only", out.path() }, 2 },
        { { "--compression", "0", "--pages-only", out.file("p"), picturePath }, 2 },
        { { "--bogus", picturePath }, 2 },
        { { "--game-code", "SLUS0059", "--output", out.file("D"), picturePath }, 2 },
        { { "--game-code", "ABCD00594", "--output", out.file("D"), picturePath }, 2 },
        { { "--pages-only", out.path(), picturePath }, 1 },
        { { "--pages-only", out.file("t"), sources.file("missing.txt") }, 1 },
    };
    for (const auto& [arguments, code] : cases) {
        const CliRun result = run(arguments);
        EXPECT_EQ(result.exitCode, code) << arguments.join(' ').toStdString() << "\n" << result.err.toStdString();
        EXPECT_FALSE(result.err.isEmpty());
        EXPECT_EQ(result.out, QString());
    }
    const struct {
        const char* program;
        QStringList arguments;
        const char* message;
    } unknown[] = {
        { "quorvel-cli", { "--bogus", picturePath }, "quorvel-cli: unknown option: --bogus\n" },
        { "quorvel-cli", { "--pages-only", out.file("p"), "--bogus=1", picturePath },
            "quorvel-cli: unknown option: --bogus\n" },
        { "quorvel", { "--bogus" }, "quorvel: unknown option: --bogus\n" },
        { "folvane.exe", { "--bogus" }, "folvane.exe: usage: " },
    };
    for (const auto& [program, arguments, message] : unknown) {
        const CliRun result = run(arguments, binDir() + QLatin1Char('/') + program);
        EXPECT_EQ(result.exitCode, 2) << program;
        EXPECT_TRUE(result.err.contains(QLatin1String(message))) << result.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(out.file("p")));
    const CliRun help = run({ "--help" });
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : { "--pages-only", "--compression", "--game-code", "--output", "--config", "--text-height",
             "--background", "--font-name", "--font-size", "--font-style", "--font-color", "--charset", "--file-name",
             "--no-file-name" })
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;
}

TEST_F(Cli, AllThreeProgramsAnswerHelpAndVersionOnStdout)
{
    const QString version = QLatin1String(quorvel::kVersion);
    const struct {
        const char* program;
        QStringList arguments;
        QString out; // the whole answer, or a line the help text holds
        bool whole;
    } cases[] = {
        { "quorvel-cli", { "--version" }, "quorvel-cli " + version + "\n", true },
        { "quorvel-cli", { "-v" }, "quorvel-cli " + version + "\n", true },
        { "quorvel-cli", { "--help" },
            "Exit status: 0 success, 1 the build failed, 2 bad usage, 3 made but entries were skipped,", false },
        { "quorvel-cli", { "-h" }, "  --compression <N>", false },
        { "quorvel-cli", { "--pages-only", out.path(), "--help" }, "  --pages-only <DIR>", false },
        { "quorvel", { "--version" }, "quorvel " + version + "\n", true },
        { "quorvel", { "-h" }, "-v, --version", false },
        { "folvane.exe", { "--version" }, "folvane.exe " + version + "\n", true },
        { "folvane.exe", { "--help" }, "folvane.exe --extract FILE DIR", false },
    };
    for (const auto& [program, arguments, expected, whole] : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(program, arguments.join(' ')).toStdString());
        const CliRun result = run(arguments, binDir() + QLatin1Char('/') + program);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, QString());
        if (whole) {
            EXPECT_EQ(result.out, expected);
        } else {
            EXPECT_TRUE(result.out.contains(expected)) << result.out.toStdString();
        }
    }
}

TEST_F(Cli, OptionValuesWithEqualsSignOrSpaceAndTheDoubleDash)
{
    writeBytes(sources.file("-a.txt"), "hello\n");
    writeBytes(sources.file("b.txt"), "world\n");
    const QStringList forms[] = {
        { "--compression=5", "--text-height=200", "--pages-only=p1", "b.txt" },
        { "--compression", "5", "--text-height", "200", "--pages-only", "p2", "b.txt" },
        { "b.txt", "--pages-only", "p3", "--text-height", "200", "--compression", "5" },
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(forms[i].join(' ').toStdString());
        const CliRun result = run(forms[i], binDir() + QStringLiteral("/quorvel-cli"), sources.path());
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        const QByteArray page = readBytes(sources.file(QStringLiteral("p%1/0000.png").arg(i + 1)));
        const PageFileReading reading = readPageFile(page, 5);
        EXPECT_EQ(reading.problem, QString());
        EXPECT_EQ(reading.size, QSize(480, 200));
    }

    // After "--" a name that begins with '-' is a file; before it, an option.
    const CliRun dashed
        = run({ "--pages-only", "p4", "--", "-a.txt" }, binDir() + QStringLiteral("/quorvel-cli"), sources.path());
    ASSERT_EQ(dashed.exitCode, 0) << dashed.err.toStdString();
    EXPECT_EQ(QDir(sources.file("p4")).entryList(QDir::Files), QStringList { "0000.png" });
    const CliRun option
        = run({ "--pages-only", "p5", "-a.txt" }, binDir() + QStringLiteral("/quorvel-cli"), sources.path());
    EXPECT_EQ(option.exitCode, 2);
    EXPECT_TRUE(option.err.contains(QStringLiteral("unknown option: -a"))) << option.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(sources.file("p5")));
}

TEST_F(Cli, CharsetByNumberOrNameReadsDoubleByteTextAndUtf8)
{
    const QString utf8Pages = out.file(QStringLiteral("utf8"));
    writeBytes(sources.file("utf8.txt"), "\xE6\x97\xA5\xE6\x9C\xAC \xE4\xB8\xAD\xE6\x96\x87\n"); // 日本 中文
    const CliRun reference
        = run({ "--charset", "utf-8", "--no-file-name", "--pages-only", utf8Pages, sources.file("utf8.txt") });
    ASSERT_EQ(reference.exitCode, 0) << reference.err.toStdString();
    const QByteArray expected = readBytes(utf8Pages + QStringLiteral("/0000.png"));

    // The same text in each character set, named or numbered.
    const struct {
        const char* charset;
        QByteArray bytes;
    } cases[] = {
        { "shift-jis", "\x93\xFA\x96\x7B \x92\x86\x95\xB6\n" },
        { "128", "\x93\xFA\x96\x7B \x92\x86\x95\xB6\n" },
        { "Big5", "\xA4\xE9\xA5\xBB \xA4\xA4\xA4\xE5\n" },
        { "gb2312", "\xC8\xD5\xB1\xBE \xD6\xD0\xCE\xC4\n" },
        { "hangul", "\xEC\xED\xDC\xE2 \xF1\xE9\xD9\xFE\n" },
        { "UTF8", "\xEF\xBB\xBF\xE6\x97\xA5\xE6\x9C\xAC \xE4\xB8\xAD\xE6\x96\x87\n" },
        { "253", QByteArray("\xFF\xFE\xE5\x65\x2C\x67 \0\x2D\x4E\x87\x65\n\0", 14) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        const QString name = QStringLiteral("in-%1.txt").arg(QLatin1String(c.charset));
        writeBytes(sources.file(name), c.bytes);
        const QString pages = out.file(name);
        const CliRun result
            = run({ "--charset", c.charset, "--no-file-name", "--pages-only", pages, sources.file(name) });
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(readBytes(pages + QStringLiteral("/0000.png")), expected);
    }

    for (const char* bad : { "utf-9", "256", "-1", "" }) {
        const CliRun result = run({ "--charset", bad, "--pages-only", out.file("bad"), sources.file("utf8.txt") });
        EXPECT_EQ(result.exitCode, 2) << bad;
        EXPECT_TRUE(result.err.contains(QStringLiteral("bad value for --charset"))) << result.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(out.file("bad")));
}

TEST_F(Cli, PrintsOnlyItsOwnLines)
{
    // Run without XDG_RUNTIME_DIR, where Qt has its own things to say.
    writeBytes(sources.file("broken.png"), "no picture");
    writeBytes(sources.file("a.txt"), "hello\n");
    const CliRun result = run({ "--pages-only", out.file("p"), picture("a.png", { 10, 10 }), sources.file("broken.png"),
        sources.file("a.txt") });
    ASSERT_EQ(result.exitCode, 3) << result.err.toStdString();
    EXPECT_EQ(result.out, QString());
    EXPECT_EQ(result.err.count(QLatin1Char('\n')), 1) << result.err.toStdString();
    EXPECT_TRUE(result.err.startsWith(QStringLiteral("übersprungen: %1: ").arg(sources.file("broken.png"))))
        << result.err.toStdString();
}

TEST_F(Cli, BuildsTheDocumentWithThePackerBesideItAndReplacesTheOutput)
{
    TempDir program;
    TempDir records;
    ASSERT_TRUE(QFile::copy(binDir() + QStringLiteral("/quorvel-cli"), program.file(QStringLiteral("quorvel-cli"))));
    QFile::setPermissions(program.file(QStringLiteral("quorvel-cli")), QFile::ReadOwner | QFile::ExeOwner);
    StandInPacker::install(program.path(), records.path());
    QDir(home.path()).mkpath(QStringLiteral("Quorvel/SLUS00594"));
    const QString target = out.file(QStringLiteral("DOCUMENT.DAT"));
    writeBytes(target, "old");

    const CliRun result = run({ "--game-code", "SLUS00594", "--output", target, picture("a.png", { 640, 480 }) },
        program.file(QStringLiteral("quorvel-cli")));
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(StandInPacker::recorded(records.path(), "args"), (QStringList { "SLUS00594", "SLUS00594(1)" }));
    EXPECT_EQ(StandInPacker::recorded(records.path(), "listing"), QStringList { "0000.png" });
    EXPECT_EQ(readBytes(target), QByteArray("document SLUS00594\n"));
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("Quorvel/SLUS00594(1)"))));

    StandInPacker::install(program.path(), records.path(), StandInPacker::Behaviour::ExitWithError);
    const CliRun failed = run({ "--game-code", "SLUS00594", "--output", target, picture("a.png", { 640, 480 }) },
        program.file(QStringLiteral("quorvel-cli")));
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.err.contains(QStringLiteral("exit code 3"))) << failed.err.toStdString();
    EXPECT_EQ(readBytes(target), QByteArray("document SLUS00594\n"));
}

TEST_F(CliBuild, APackerFailureShowsThePackersReasonWithTheEntryOfThePage)
{
    StandInPacker::installScript(program.path(), records.path(),
        QStringLiteral("echo 'folvane.exe: page 0001.png: PNG file has bytes after its end chunk' >&2\nexit 1\n"));
    const QString a = picture("a.png", { 640, 480 });
    const QString b = picture("b.png", { 640, 480 });
    const CliRun result
        = run({ "--game-code", "SLUS00594", "--output", out.file(QStringLiteral("DOCUMENT.DAT")), a, b }, cli());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
        QStringLiteral("quorvel-cli: The packer failed (exit code 1); no document was made. folvane.exe: page "
                       "0001.png: PNG file has bytes after its end chunk (0001.png was made from %1)\n")
            .arg(b));
    EXPECT_EQ(workFolders(), QStringList());
}

TEST_F(CliBuild, SigintOrSigtermStopsTheBuildKillsThePackerAndRemovesTheWorkFolder)
{
    StandInPacker::installScript(program.path(), records.path(), packerPidLine() + QStringLiteral("exec sleep 60\n"));
    for (const int signal : { SIGINT, SIGTERM }) {
        SCOPED_TRACE(signal);
        QProcess process;
        const pid_t packer = startUntilThePackerRuns(process,
            { "--game-code", "SLUS00594", "--output", out.file(QStringLiteral("DOCUMENT.DAT")),
                picture("a.png", { 640, 480 }) });
        ASSERT_GT(packer, 0) << process.readAllStandardError().constData();
        expectStoppedBy(process, signal);
        EXPECT_NE(::kill(packer, 0), 0); // killed and reaped by the CLI
        EXPECT_EQ(workFolders(), QStringList());
        EXPECT_FALSE(QFileInfo::exists(out.file(QStringLiteral("DOCUMENT.DAT"))));
    }
}

TEST_F(CliBuild, SigtermWhileALongTextFileMakesPagesLeavesTheDataFolderAsItWas)
{
    StandInPacker::install(program.path(), records.path());
    const QString dataDir = home.file(QStringLiteral("Quorvel"));
    QDir().mkpath(dataDir);
    writeBytes(dataDir + QStringLiteral("/DOCUMENT.DAT"), "an older document");
    writeBytes(out.file(QStringLiteral("DOCUMENT.DAT")), "the target's document");
    QByteArray text;
    for (int i = 0; i < 30000; ++i)
        text += "a line of a long text file, number " + QByteArray::number(i) + "\r\n";
    writeBytes(sources.file(QStringLiteral("long.txt")), text);
    const auto before = folderSnapshot(dataDir);

    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(cli(),
        { "--game-code", "SLUS00594", "--output", out.file(QStringLiteral("DOCUMENT.DAT")),
            sources.file(QStringLiteral("long.txt")) });
    // Once the first page is written.
    for (int i = 0; i < 600; ++i) {
        const QStringList work = workFolders();
        if (!work.isEmpty() && !QDir(dataDir + QLatin1Char('/') + work.first()).isEmpty())
            break;
        QThread::msleep(10);
    }
    ASSERT_FALSE(workFolders().isEmpty()) << process.readAllStandardError().constData();
    ASSERT_EQ(::kill(pid_t(process.processId()), SIGTERM), 0);
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 128 + SIGTERM);
    EXPECT_EQ(
        QString::fromUtf8(process.readAllStandardError()), QStringLiteral("quorvel-cli: The build was cancelled.\n"));
    EXPECT_EQ(folderSnapshot(dataDir), before);
    EXPECT_EQ(readBytes(out.file(QStringLiteral("DOCUMENT.DAT"))), "the target's document");
    EXPECT_TRUE(StandInPacker::recorded(records.path(), "args").isEmpty());
}

// Names that are not UTF-8 reach the program as bytes: the shell writes them
// with printf, and the files are made and read by their bytes.
class CliRawNames : public CliBuild {
protected:
    CliRun runBytes(const QList<QByteArray>& arguments)
    {
        QString script = QStringLiteral("exec \"$0\"");
        for (const QByteArray& argument : arguments) {
            QString octal;
            for (const char byte : argument)
                octal += QStringLiteral("\\%1").arg(unsigned(std::uint8_t(byte)), 3, 8, QLatin1Char('0'));
            script += QStringLiteral(" \"$(printf '%1')\"").arg(octal);
        }
        QProcess process;
        QProcessEnvironment withTemp = environment();
        withTemp.insert(QStringLiteral("TMPDIR"), temp.path());
        process.setProcessEnvironment(withTemp);
        process.setWorkingDirectory(sources.path());
        process.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), script, cli() });
        EXPECT_TRUE(process.waitForFinished(120000));
        return { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError()) };
    }
    QByteArray sourceBytes(const QByteArray& name) const { return QFile::encodeName(sources.path()) + '/' + name; }
    void writeRaw(const QByteArray& path, const QByteArray& bytes)
    {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path.constData();
        ASSERT_EQ(::write(fd, bytes.constData(), std::size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
    }
    QByteArray readRaw(const QByteArray& path)
    {
        QByteArray bytes;
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return "(missing)";
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, n);
        ::close(fd);
        return bytes;
    }

    // The private folders of the links, which every run removes.
    QStringList linkFolders() const
    {
        return QDir(temp.path()).entryList({ QStringLiteral("quorvel-cli-*") }, QDir::AllEntries | QDir::Hidden);
    }

    TempDir temp;
};

TEST_F(CliRawNames, FilesAndOutputNamedByBytesThatAreNotUtf8BuildAndAreShownEscaped)
{
    StandInPacker::install(program.path(), records.path());
    writeRaw(sourceBytes("bad\xff.png"), readBytes(picture("a.png", { 640, 480 })));
    writeRaw(sourceBytes("t\xfe.txt"), "hello\n");
    writeRaw(sourceBytes("out\xfd.dat"), "old");
    writeBytes(sources.file("b.png"), readBytes(sources.file("a.png")));

    const CliRun built
        = runBytes({ "--game-code", "SLUS00594", "--output=out\xfd.dat", "bad\xff.png", "--", "t\xfe.txt", "b.png" });
    ASSERT_EQ(built.exitCode, 0) << built.err.toStdString();
    EXPECT_EQ(built.err, QString());
    EXPECT_EQ(StandInPacker::recorded(records.path(), "listing"), (QStringList { "0000.png", "0001.png", "0002.png" }));
    EXPECT_EQ(readRaw(sourceBytes("out\xfd.dat")), QByteArray("document SLUS00594\n"));
    EXPECT_EQ(readRaw(sourceBytes("bad\xff.png")), readBytes(sources.file("a.png")));
    EXPECT_EQ(linkFolders(), QStringList());

    // A text page's heading shows the name escaped: the page is that of a
    // file which bears the escaped name.
    writeBytes(sources.file(QStringLiteral("t\\xfe.txt")), "hello\n");
    EXPECT_EQ(runBytes({ "--pages-only", "pages\xf8", "t\xfe.txt" }).exitCode, 0);
    EXPECT_EQ(runBytes({ "--pages-only", "plain", "t\\xfe.txt" }).exitCode, 0);
    EXPECT_EQ(readRaw(sourceBytes("pages\xf8/0000.png")), readBytes(sources.file(QStringLiteral("plain/0000.png"))));

    // Missing names, the output among the entries and a bad game code: each
    // message names what was given, escaped.
    const struct {
        QList<QByteArray> arguments;
        int exitCode;
        QString message;
    } cases[] = {
        { { "--game-code", "SLUS00594", "--output", "out\xfd.dat", "gone\xfb.png", "bad\xff.png" }, 3,
            "übersprungen: gone\\xfb.png: " },
        { { "--game-code", "SLUS00594", "--output", "out\xfd.dat", "gone\xfc.txt" }, 1,
            "gone\\xfc.txt kann nicht geöffnet werden. Sie ist nicht vorhanden." },
        { { "--game-code", "SLUS00594", "--output", "bad\xff.png", "bad\xff.png" }, 1,
            "quorvel-cli: bad\\xff.png: this file is in the list\n" },
        { { "--game-code", "SLUS00594", "--output", "no\xfa/out.dat", "bad\xff.png" }, 1,
            QStringLiteral("The output folder %1/no\\xfa does not exist").arg(sources.path()) },
        { { "--game-code", "SLUS0059\xf9", "--output", "out.dat", "bad\xff.png" }, 2, "bad game code SLUS0059\\xf9:" },
    };
    for (const auto& c : cases) {
        const CliRun result = runBytes(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(c.message)) << result.err.toStdString();
        EXPECT_FALSE(result.err.contains(QStringLiteral("quorvel-cli-"))) << result.err.toStdString();
    }
    EXPECT_EQ(readRaw(sourceBytes("bad\xff.png")), readBytes(sources.file("a.png")));
    EXPECT_EQ(linkFolders(), QStringList());
}

TEST_F(Cli, StartsFromTheSettingsFileAndOptionsOverrideIt)
{
    writeBytes(sources.file("config.dat"), "[Text]\nHeight=300\n[Gernal]\nCompression=2\n");
    writeBytes(sources.file("a.txt"), "hello\n");
    const QString pages = out.file(QStringLiteral("p1"));
    ASSERT_EQ(
        run({ "--config", sources.file("config.dat"), "--pages-only", pages, sources.file("a.txt") }).exitCode, 0);
    PageFileReading reading = readPageFile(readBytes(pages + QStringLiteral("/0000.png")), 2);
    EXPECT_EQ(reading.problem, QString());
    EXPECT_EQ(reading.size, QSize(480, 300));

    const QString overridden = out.file(QStringLiteral("p2"));
    ASSERT_EQ(run({ "--config", sources.file("config.dat"), "--text-height", "1000", "--compression", "9",
                      "--pages-only", overridden, sources.file("a.txt") })
                  .exitCode,
        0);
    reading = readPageFile(readBytes(overridden + QStringLiteral("/0000.png")), 9);
    EXPECT_EQ(reading.problem, QString());
    EXPECT_EQ(reading.size, QSize(480, 480));
}

} // namespace
