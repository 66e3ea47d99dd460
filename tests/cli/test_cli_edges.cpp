// quorvel-cli at the edges: killed while its packer runs, two runs racing
// for one pages folder, a file-size limit hit while writing pages, settings
// files it cannot use, and an output that names a folder.
#include "tests/cli/CliFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace quorvel::test;

namespace {

bool processGone(pid_t pid)
{
    for (int i = 0; i < 200; ++i) {
        if (::kill(pid, 0) != 0)
            return true;
        QThread::msleep(25);
    }
    return false;
}

// A build killed with SIGKILL while its packer runs takes its packer with
// it, so the next build never meets that packer's document.
TEST_F(CliBuild, APackerDiesWithTheBuildThatStartedIt)
{
    StandInPacker::installScript(program.path(), records.path(),
        packerPidLine() + QStringLiteral("sleep 3\nprintf 'document %s\\n' \"$1\" > DOCUMENT.DAT\n"));
    QProcess first;
    const pid_t packer = startUntilThePackerRuns(first,
        { "--game-code", "SCES11111", "--output", out.file(QStringLiteral("first.dat")),
            picture("a.png", { 640, 480 }) });
    ASSERT_GT(packer, 0) << first.readAllStandardError().constData();
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGKILL), 0);
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_TRUE(processGone(packer)) << "the packer outlived its build";

    // The next build gets its own document, and what the dead one left is cleared.
    StandInPacker::install(program.path(), records.path());
    const CliRun second = run({ "--game-code", "SLUS00594", "--output", out.file(QStringLiteral("second.dat")),
                                  picture("b.png", { 640, 480 }) },
        cli());
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_EQ(readBytes(out.file(QStringLiteral("second.dat"))), QByteArray("document SLUS00594\n"));
    EXPECT_FALSE(QFileInfo::exists(out.file(QStringLiteral("first.dat"))));
    EXPECT_EQ(
        QDir(home.file(QStringLiteral("Quorvel"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// A second --pages-only run into a folder that another run is filling is
// refused, whoever made the folder.
TEST_F(Cli, ASecondPagesOnlyRunIntoTheSameFolderIsRefused)
{
    QByteArray text;
    for (int i = 0; i < 40000; ++i)
        text += "a line of a long text file, number " + QByteArray::number(i) + "\n";
    writeBytes(sources.file(QStringLiteral("long.txt")), text);
    const QString pages = out.file(QStringLiteral("new-folder"));
    QProcess first;
    first.setProcessEnvironment(environment());
    first.start(binDir() + QStringLiteral("/quorvel-cli"), { "--pages-only", pages, sources.file("long.txt") });
    for (int i = 0; i < 400 && !QFileInfo::exists(pages); ++i)
        QThread::msleep(5);
    ASSERT_TRUE(QFileInfo::exists(pages));
    const CliRun second = run({ "--pages-only", pages, picture("a.png", { 640, 480 }) });
    ASSERT_TRUE(first.waitForFinished(120000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().constData();
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(second.err.contains(QStringLiteral("being written by another run"))
        || second.err.contains(QStringLiteral("is not empty")))
        << second.err.toStdString();
    // Only the first run's text pages, none of the second run's picture (480 x 360).
    for (const QString& name : QDir(pages).entryList(QDir::Files))
        EXPECT_EQ(QImage(pages + QLatin1Char('/') + name).size(), QSize(480, 248)) << name.toStdString();
}

// A page cut short by a full disk (here a file-size limit) is removed, and
// the message names it.
TEST_F(Cli, APageThatCannotBeWrittenWholeIsRemoved)
{
    QStringList files;
    QRandomGenerator random(7); // random pixels: no filter or deflate level makes them small
    for (int i = 0; i < 6; ++i) {
        QImage noise(480, 480, QImage::Format_RGB32);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 480; ++x)
                noise.setPixel(x, y, random.generate() | 0xFF000000u);
        const QString path = sources.file(QStringLiteral("n%1.bmp").arg(i));
        ASSERT_TRUE(noise.save(path));
        files << path;
    }
    const QString pages = out.file(QStringLiteral("pages"));
    QProcess process;
    process.setProcessEnvironment(environment());
    // A limit of 200 blocks (of 512 or 1024 bytes) per file: the noisy pages do not fit.
    QStringList arguments = { "-c", "trap '' XFSZ; ulimit -f 200; exec \"$@\"", "sh",
        binDir() + QStringLiteral("/quorvel-cli"), "--pages-only", pages, "--compression", "1" };
    process.start(QStringLiteral("/bin/sh"), arguments + files);
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("0000.png"))) << err.toStdString();
    for (const QString& name : QDir(pages).entryList(QDir::Files))
        EXPECT_FALSE(QImage(pages + QLatin1Char('/') + name).isNull()) << name.toStdString() << " is cut short";
}

// Settings files: one that cannot be read is a usage error; one in UTF-16 is
// passed over with a word and left as it is.
TEST_F(Cli, SettingsFilesThatCannotBeUsedAreNamed)
{
    const QString a = picture("a.png", { 640, 480 });
    const CliRun missing = run({ "--config", "/nonexistent.dat", "--pages-only", out.file("p1"), a });
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(
        missing.err, QStringLiteral("quorvel-cli: cannot read --config /nonexistent.dat: No such file or directory\n"));
    EXPECT_FALSE(QFileInfo::exists(out.file("p1")));
    const CliRun folder = run({ "--config", out.path(), "--pages-only", out.file("p2"), a });
    EXPECT_EQ(folder.exitCode, 2);
    EXPECT_TRUE(folder.err.contains(QStringLiteral("Is a directory"))) << folder.err.toStdString();

    const QByteArray utf16("\xFF\xFE[\0T\0e\0x\0t\0]\0", 14);
    const QString config = sources.file(QStringLiteral("config.dat"));
    writeBytes(config, utf16);
    const CliRun wide = run({ "--config", config, "--pages-only", out.file("p3"), a });
    EXPECT_EQ(wide.exitCode, 0) << wide.err.toStdString();
    EXPECT_TRUE(wide.err.contains(QStringLiteral("is saved in UTF-16 and was not read"))) << wide.err.toStdString();
    EXPECT_EQ(wide.err.count(QLatin1Char('\n')), 1);
    EXPECT_EQ(readBytes(config), utf16);
}

// A font size from the settings file that no text page can show is fitted
// to the page with a note, and makes the pages of that fitted size.
TEST_F(Cli, AHugeFontSizeFromTheSettingsFileIsFittedWithANote)
{
    const QString config = sources.file(QStringLiteral("huge.dat"));
    writeBytes(config, "[Font]\nSize=2147483647\n[Text]\nHeight=248\n");
    writeBytes(sources.file("a.txt"), "Ab\n");
    const CliRun huge = run({ "--config", config, "--pages-only", out.file("huge"), sources.file("a.txt") });
    ASSERT_EQ(huge.exitCode, 0) << huge.err.toStdString();
    const QRegularExpression note(QStringLiteral(
        "^note: Die Schriftgröße 2147483647 pt ist für Textseiten von 248 Pixel Höhe zu groß; verwendet wird (\\d+) "
        "pt\\.\n$"));
    const QRegularExpressionMatch match = note.match(huge.err);
    ASSERT_TRUE(match.hasMatch()) << huge.err.toStdString();

    // The same pages as that size given as it is, which needs no note.
    writeBytes(config, "[Font]\nSize=" + match.captured(1).toUtf8() + "\n[Text]\nHeight=248\n");
    const CliRun fitted = run({ "--config", config, "--pages-only", out.file("fitted"), sources.file("a.txt") });
    ASSERT_EQ(fitted.exitCode, 0);
    EXPECT_EQ(fitted.err, QString());
    EXPECT_EQ(readBytes(out.file("huge") + QStringLiteral("/0000.png")),
        readBytes(out.file("fitted") + QStringLiteral("/0000.png")));
}

// --output naming an existing folder means DOCUMENT.DAT inside it; a folder
// that is missing or cannot be written is refused before any work.
TEST_F(CliBuild, AnOutputFolderGetsTheDocumentAndABadOneIsRefusedFirst)
{
    StandInPacker::install(program.path(), records.path());
    const QString a = picture("a.png", { 640, 480 });
    const CliRun intoFolder = run({ "--game-code", "SLUS00594", "--output", out.path(), a }, cli());
    ASSERT_EQ(intoFolder.exitCode, 0) << intoFolder.err.toStdString();
    EXPECT_EQ(readBytes(out.file(QStringLiteral("DOCUMENT.DAT"))), QByteArray("document SLUS00594\n"));

    QFile::remove(records.file(QStringLiteral("args")));
    const CliRun missing
        = run({ "--game-code", "SLUS00594", "--output", out.file(QStringLiteral("no/such/DOCUMENT.DAT")), a }, cli());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("does not exist"))) << missing.err.toStdString();
    EXPECT_TRUE(StandInPacker::recorded(records.path(), "args").isEmpty()); // refused before the build

    // A folder named DOCUMENT.DAT inside the folder given: the document could not take its place.
    const QString holder = out.file(QStringLiteral("holder"));
    ASSERT_TRUE(QDir().mkpath(holder + QStringLiteral("/DOCUMENT.DAT")));
    const CliRun taken = run({ "--game-code", "SLUS00594", "--output", holder, a }, cli());
    EXPECT_EQ(taken.exitCode, 1);
    EXPECT_EQ(taken.err,
        QStringLiteral("quorvel-cli: %1/DOCUMENT.DAT is a folder; the document cannot take its place\n").arg(holder));
    EXPECT_TRUE(StandInPacker::recorded(records.path(), "args").isEmpty());
    EXPECT_TRUE(QFileInfo(holder + QStringLiteral("/DOCUMENT.DAT")).isDir());
}

} // namespace
