#include "core/Error.h"
#include "settings/Settings.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;
using quorvel::test::readBytes;
using quorvel::test::saveFuzzSeed;
using quorvel::test::TempDir;
using quorvel::test::writeBytes;

namespace {

const QByteArray kStartUpFile = "[Gernal]\n"
                                "ShowPreview=0\n"
                                "Compression=6\n"
                                "[Text]\n"
                                "Color=16777215\n"
                                "Height=248\n"
                                "AddFileName=1\n"
                                "[Font]\n"
                                "Name=MS Sans Serif\n"
                                "Size=8\n"
                                "Color=-16777208\n"
                                "Charset=1\n"
                                "Style=0\n"
                                "[Directorys]\n"
                                "Picture=\n"
                                "Text=\n"
                                "OutPut=\n";

// Differs from the start-up values in every key.
Settings changedSettings()
{
    Settings s;
    s.showPreview = true;
    s.textBackground = 0x123456;
    s.textHeight = 100;
    s.addFileName = false;
    s.font = FontSpec { QStringLiteral("DejaVu Sans"), 12, kFontBold | kFontStrikeOut, 255, 0 };
    s.compression = 9;
    s.pictureDir = QStringLiteral("D:\\Pics\\");
    s.textDir = QString::fromUtf8("/home/jörg/Texte/");
    s.outputDir = QStringLiteral("  \"quoted\" with blanks ");
    return s;
}

Settings loadedFrom(const QString& path, Settings values = {})
{
    loadSettings(path, values);
    return values;
}

QString cannotWriteMessage(const QString& path)
{
    return QStringLiteral("In %1 kann nicht geschrieben werden").arg(path);
}

int modeOf(const QString& path)
{
    struct stat status { };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

void expectSaveFails(const QString& path, const Settings& values)
{
    try {
        saveSettings(path, values);
        ADD_FAILURE() << "no error for " << path.toStdString();
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), cannotWriteMessage(path));
    }
}

} // namespace

TEST(Settings, SaveOfStartUpValuesGivesTheKnownFile)
{
    TempDir dir;
    const QString path = dir.file(settingsFileName());
    saveSettings(path, Settings {});
    EXPECT_EQ(readBytes(path), kStartUpFile);
    EXPECT_EQ(loadedFrom(path, changedSettings()), Settings {});
}

TEST(Settings, SaveAndLoadRoundTripEveryKey)
{
    TempDir dir;
    const QString path = dir.file(settingsFileName());
    saveSettings(path, Settings {});
    saveSettings(path, changedSettings());
    EXPECT_EQ(loadedFrom(path), changedSettings());

    // In place: same lines, same order, new values.
    const QByteArray text = readBytes(path);
    EXPECT_TRUE(text.startsWith("[Gernal]\nShowPreview=1\nCompression=9\n[Text]\nColor=1193046\n")) << text.data();
    EXPECT_TRUE(text.contains("\nStyle=9\n"));
    EXPECT_TRUE(text.endsWith("Picture=D:\\Pics\\\nText=/home/jörg/Texte/\nOutPut=\"  \"quoted\" with blanks \"\n"))
        << text.data();

    saveSettings(path, Settings {});
    EXPECT_EQ(readBytes(path), kStartUpFile);
}

TEST(Settings, SaveOverAForeignFileChangesOnlyTheKeys)
{
    TempDir dir;
    const QString path = dir.file(settingsFileName());
    writeBytes(path,
        "; written by hand\r\n"
        "[Other]\r\n"
        "ShowPreview=7\r\n"
        "\r\n"
        "[GERNAL]\r\n"
        "  showpreview = 1 ; not a comment\r\n"
        "Extra=keep\r\n"
        "\r\n"
        "[Font]\r\n"
        "Name=\"Courier New\"\r\n"
        "; style below\r\n"
        "Style=$F\r\n");
    saveSettings(path, Settings {});
    EXPECT_EQ(readBytes(path),
        "; written by hand\r\n"
        "[Other]\r\n"
        "ShowPreview=7\r\n"
        "\r\n"
        "[GERNAL]\r\n"
        "ShowPreview=0\r\n"
        "Extra=keep\r\n"
        "Compression=6\r\n"
        "\r\n"
        "[Font]\r\n"
        "Name=MS Sans Serif\r\n"
        "; style below\r\n"
        "Style=0\r\n"
        "Size=8\r\n"
        "Color=-16777208\r\n"
        "Charset=1\r\n"
        "[Text]\r\n"
        "Color=16777215\r\n"
        "Height=248\r\n"
        "AddFileName=1\r\n"
        "[Directorys]\r\n"
        "Picture=\r\n"
        "Text=\r\n"
        "OutPut=\r\n");
}

TEST(Settings, LoadAppliesEachKeyByItsKind)
{
    struct Case {
        QByteArray file;
        std::function<void(Settings&)> expect; // applied to the start-up values
    };
    const QString fortyChars = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn");
    const Case cases[] = {
        { "", [](Settings&) {} },
        { "[Text]\nHeight=1000\n", [](Settings& s) { s.textHeight = 480; } },
        { "[Text]\nHeight=50\n", [](Settings& s) { s.textHeight = 100; } },
        { "[Text]\nHeight=-5\n", [](Settings& s) { s.textHeight = 100; } },
        { "[Text]\nHeight=300\n", [](Settings& s) { s.textHeight = 300; } },
        { "[Text]\nHeight=abc\n", [](Settings&) {} },
        { "[Text]\nHeight=\n", [](Settings&) {} },
        { "[Text]\nHeight=12px\n", [](Settings&) {} },
        { "[Gernal]\nCompression=0\n", [](Settings& s) { s.compression = 1; } },
        { "[Gernal]\nCompression=12\n", [](Settings& s) { s.compression = 9; } },
        { "[Gernal]\nShowPreview=2\n", [](Settings& s) { s.showPreview = true; } },
        { "[Gernal]\nShowPreview=yes\n", [](Settings&) {} },
        { "[Text]\nAddFileName=0\n", [](Settings& s) { s.addFileName = false; } },
        { "[Text]\nAddFileName=yes\n", [](Settings&) {} },
        { "[Text]\nColor=$FF\n", [](Settings& s) { s.textBackground = 255; } },
        { "[Text]\nColor=0xff\n", [](Settings& s) { s.textBackground = 255; } },
        { "[Text]\nColor=255\n", [](Settings& s) { s.textBackground = 255; } },
        { "[Font]\nColor=$FF000005\n", [](Settings& s) { s.font.color = -16777211; } },
        { "[Font]\nStyle=5\n", [](Settings& s) { s.font.style = kFontBold | kFontUnderline; } },
        { "[Font]\nStyle=-1\n", [](Settings& s) { s.font.style = 15; } },
        { "[Font]\nStyle=$FFFFFF01\n", [](Settings& s) { s.font.style = kFontBold; } },
        { "[Font]\nStyle=$F2\n", [](Settings& s) { s.font.style = kFontItalic; } },
        { "[Font]\nCharset=256\n", [](Settings& s) { s.font.charset = 0; } },
        { "[Font]\nCharset=-1\n", [](Settings& s) { s.font.charset = 255; } },
        { "[Font]\nSize=-3\n", [](Settings& s) { s.font.pointSize = -3; } }, // a pixel height
        { "[Font]\nSize=0\n", [](Settings& s) { s.font.pointSize = 8; } },
        { "[Font]\nName=\n", [](Settings&) {} },
        { "[Font]\nName=\"\"\n", [](Settings&) {} },
        { "[Font]\nName=No Such Font\n", [](Settings& s) { s.font.name = QStringLiteral("No Such Font"); } },
        { "[Font]\nName=" + fortyChars.toLatin1() + "\n", [&](Settings& s) { s.font.name = fortyChars.left(31); } },
        { "[font]\nNAME='Quoted Face'\n", [](Settings& s) { s.font.name = QStringLiteral("Quoted Face"); } },
        { "[ gernal ]\r\n  showpreview = \"1\" \r\n", [](Settings& s) { s.showPreview = true; } },
        { "[Directorys]\nPicture=D:\\Pics\\\n", [](Settings& s) { s.pictureDir = QStringLiteral("D:\\Pics\\"); } },
        { "[Directorys]\nOutPut=/home/x/Pics/\nText=\n",
            [](Settings& s) { s.outputDir = QStringLiteral("/home/x/Pics/"); } },
        // Only some keys, the rest keep their values.
        { "[Text]\nHeight=400\n[Font]\nSize=14\n",
            [](Settings& s) {
                s.textHeight = 400;
                s.font.pointSize = 14;
            } },
    };
    TempDir dir;
    const QString path = dir.file(settingsFileName());
    int seed = 0;
    for (const Case& c : cases) {
        saveFuzzSeed(QStringLiteral("settings"), QStringLiteral("load-%1").arg(seed++), c.file);
        writeBytes(path, c.file);
        Settings expected;
        c.expect(expected);
        EXPECT_EQ(loadedFrom(path), expected) << c.file.data();
    }
}

// A font size from config.dat too large for a line of a text page is fitted
// to the page height, with a note; sizes that fit stay as they are.
TEST(Settings, FontSizesTooLargeForTheTextPageAreFitted)
{
    TempDir dir;
    const QString path = dir.file(settingsFileName());
    const struct {
        QByteArray file;
        bool fitted;
    } cases[] = {
        { "[Text]\nHeight=248\n[Font]\nName=DejaVu Sans\nSize=2147483647\n", true },
        { "[Text]\nHeight=100\n[Font]\nSize=-200\n", true },
        { "[Text]\nHeight=480\n[Font]\nSize=-200\n", false },
        { "[Font]\nSize=8\n", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.constData());
        writeBytes(path, c.file);
        Settings values = loadedFrom(path);
        const Settings before = values;
        const QString note = fitFontToTextPages(values);
        EXPECT_EQ(!note.isEmpty(), c.fitted);
        EXPECT_EQ(values.font.pointSize != before.font.pointSize, c.fitted);
        EXPECT_EQ(values.font.pointSize < 0, before.font.pointSize < 0);
        EXPECT_EQ(fitFontToTextPages(values), QString()); // fitted once is fitted
    }
}

TEST(Settings, OnOffKeysKeepTheCurrentStateWhenUnreadable)
{
    TempDir dir;
    const QString path = dir.file(settingsFileName());
    for (const bool current : { false, true }) {
        Settings start;
        start.showPreview = current;
        writeBytes(path, "[Gernal]\nShowPreview=yes\n");
        EXPECT_EQ(loadedFrom(path, start).showPreview, current);
        writeBytes(path, "[Gernal]\nShowPreview=0\n");
        EXPECT_FALSE(loadedFrom(path, start).showPreview);
    }
}

TEST(Settings, LoadIgnoresMissingOrUnreadableFiles)
{
    TempDir dir;
    const Settings start = changedSettings();
    EXPECT_EQ(loadedFrom(dir.file(QStringLiteral("none/config.dat")), start), start);
    EXPECT_EQ(loadedFrom(dir.path(), start), start); // a folder
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList {});
}

TEST(Settings, RememberedFoldersRoundTripUnchanged)
{
    TempDir dir;
    const QString path = dir.file(settingsFileName());
    for (const char* folder : { "D:\\Pics\\", "D:\\", "/home/x/Pics/", "/", "/home/jörg/Bilder/", " lead", "'x'" }) {
        Settings values;
        values.pictureDir = QString::fromUtf8(folder);
        saveSettings(path, values);
        EXPECT_EQ(loadedFrom(path).pictureDir, values.pictureDir) << folder;
    }
}

TEST(Settings, InitialFolderDropsOneTrailingSeparator)
{
    const std::pair<const char*, const char*> cases[] = {
        { "D:\\Pics\\", "D:\\Pics" },
        { "D:\\", "D:\\" },
        { "/home/x/Pics/", "/home/x/Pics" },
        { "/", "/" },
        { "\\", "\\" },
        { "C:/", "C:/" },
        { "a\\\\", "a\\" },
        { "D:\\Pics", "D:\\Pics" },
        { "", "" },
    };
    for (const auto& [folder, initial] : cases)
        EXPECT_EQ(initialFolderFor(QString::fromLatin1(folder)), QString::fromLatin1(initial)) << folder;
}

TEST(Settings, SaveFailsWithThePathAndWritesNothing)
{
    TempDir dir;
    const QString removedFolder = dir.file(QStringLiteral("Quorvel"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Quorvel")));
    ASSERT_TRUE(QDir(removedFolder).removeRecursively());
    const QString inRemovedFolder = removedFolder + QStringLiteral("/config.dat");
    expectSaveFails(inRemovedFolder, Settings {});
    EXPECT_FALSE(QDir(removedFolder).exists());

    writeBytes(dir.file(QStringLiteral("file")), "x");
    expectSaveFails(dir.file(QStringLiteral("file/config.dat")), Settings {});

    // A folder name with a line break cannot be stored: the old file stays whole.
    const QString path = dir.file(settingsFileName());
    saveSettings(path, Settings {});
    Settings broken = changedSettings();
    broken.outputDir = QStringLiteral("/tmp/two\nlines");
    expectSaveFails(path, broken);
    EXPECT_EQ(readBytes(path), kStartUpFile);
}

TEST(Settings, SaveRefusesAReadOnlyFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes read-only files";
    TempDir dir;
    const QString path = dir.file(settingsFileName());
    saveSettings(path, Settings {});
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    expectSaveFails(path, changedSettings());
    EXPECT_EQ(readBytes(path), kStartUpFile);
}

TEST(Settings, DeleteRemovesTheFileAndPassesOverAMissingOne)
{
    TempDir dir;
    const QString path = dir.file(settingsFileName());
    saveSettings(path, changedSettings());
    deleteSettingsFile(path);
    EXPECT_FALSE(QFile::exists(path));
    deleteSettingsFile(path);
    deleteSettingsFile(dir.file(QStringLiteral("none/config.dat")));
    EXPECT_EQ(loadedFrom(path), Settings {});
}

// Load, then save what was loaded: the bytes the user did not change stay.
TEST(Settings, SavingLoadedValuesKeepsTheirBytes)
{
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray after; // empty: the same bytes
    };
    QByteArray latin1 = kStartUpFile;
    latin1.replace("Picture=\n", "Picture=C:\\M\xfcll\\\n").replace("Text=\n", "Text=/home/j\xf6rg \n");
    QByteArray crlf = kStartUpFile;
    crlf.replace("\n", "\r\n").replace("Name=MS Sans Serif", "  name = 'MS Sans Serif'  ");
    const Case cases[] = {
        { "Latin-1 folders", latin1, {} },
        { "UTF-8 byte-order mark", "\xEF\xBB\xBF" + kStartUpFile, {} },
        { "hand-written lines", crlf, {} },
        { "numbers in another form are written as decimals", "\xEF\xBB\xBF[Text]\nColor=$FFFFFF\nHeight= 248\n",
            "\xEF\xBB\xBF[Text]\nColor=16777215\nHeight= 248\nAddFileName=1\n[Gernal]\nShowPreview=0\n"
            "Compression=6\n[Font]\nName=MS Sans Serif\nSize=8\nColor=-16777208\nCharset=1\nStyle=0\n"
            "[Directorys]\nPicture=\nText=\nOutPut=\n" },
    };
    TempDir dir;
    const QString path = dir.file(settingsFileName());
    int seed = 0;
    for (const Case& c : cases) {
        saveFuzzSeed(QStringLiteral("settings"), QStringLiteral("keep-%1").arg(seed++), c.before);
        writeBytes(path, c.before);
        saveSettings(path, loadedFrom(path));
        EXPECT_EQ(readBytes(path), c.after.isEmpty() ? c.before : c.after) << c.name;
    }
    // The byte-order mark hides no key from loading either.
    writeBytes(path, "\xEF\xBB\xBF[Gernal]\r\nShowPreview=1\r\n");
    EXPECT_TRUE(loadedFrom(path).showPreview);
}

// A file of any size up to 64 MiB is read and saved; the 13 keys cost one pass.
TEST(Settings, LargeFilesAreReadAndSaved)
{
    TempDir dir;
    const QString path = dir.file(settingsFileName());
    const QByteArray blankLines(20 * 1024 * 1024, '\n');
    writeBytes(path, blankLines + "[Text]\nHeight=300\n");
    Settings values = loadedFrom(path);
    EXPECT_EQ(values.textHeight, 300);
    values.textHeight = 400;
    saveSettings(path, values);
    const QByteArray saved = readBytes(path);
    EXPECT_TRUE(saved.startsWith(blankLines + "[Text]\nHeight=400\nColor=16777215\n"));
    EXPECT_EQ(loadedFrom(path), values);
}

// Files the save cannot edit safely are refused with a reason and left whole.
TEST(Settings, SaveRefusesFilesItCannotEditAndTouchesNothing)
{
    struct Case {
        const char* name;
        QByteArray head;
        qint64 size; // padded with NUL bytes (sparse) to this size
        const char* reason;
    };
    const Case cases[] = {
        { "over 64 MiB", "[Text]\nHeight=300\n", 64 * 1024 * 1024 + 1,
            "Die Datei ist zu groß (über 64 MiB) und bleibt unverändert" },
        { "UTF-16 little endian", QByteArray("\xFF\xFE[\0G\0", 6), 0,
            "Die Datei ist in UTF-16 gespeichert; nur 8-Bit-Text kann geändert werden, sie bleibt unverändert" },
        { "UTF-16 big endian", QByteArray("\xFE\xFF\0[\0G", 6), 0,
            "Die Datei ist in UTF-16 gespeichert; nur 8-Bit-Text kann geändert werden, sie bleibt unverändert" },
        { "UTF-16 without a mark", QByteArray("[\0G\0e\0", 6), 0,
            "Die Datei ist in UTF-16 gespeichert; nur 8-Bit-Text kann geändert werden, sie bleibt unverändert" },
    };
    for (const Case& c : cases) {
        TempDir dir;
        const QString path = dir.file(settingsFileName());
        writeBytes(path, c.head);
        if (c.size > 0) {
            ASSERT_TRUE(QFile::resize(path, c.size));
        }
        const QByteArray before = readBytes(path);
        EXPECT_EQ(loadedFrom(path, changedSettings()), changedSettings()) << c.name; // nothing read
        try {
            saveSettings(path, Settings {});
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const Error& error) {
            EXPECT_EQ(error.message(), cannotWriteMessage(path) + QStringLiteral(". ") + QString::fromUtf8(c.reason))
                << c.name;
        }
        EXPECT_EQ(readBytes(path), before) << c.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { settingsFileName() }) << c.name;
    }
}

TEST(Settings, SaveKeepsTheFilesPermissions)
{
    TempDir dir;
    const QString path = dir.file(settingsFileName());
    for (const mode_t mode : { 0600, 0640, 0604, 0664 }) {
        writeBytes(path, kStartUpFile);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        saveSettings(path, changedSettings());
        EXPECT_EQ(modeOf(path), int(mode)) << std::oct << mode;
        EXPECT_EQ(loadedFrom(path), changedSettings());
    }
}

// A config.dat that is a symbolic link stays one: its target is replaced.
TEST(Settings, SaveWritesThroughSymbolicLinks)
{
    TempDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("real")));
    const QString target = dir.file(QStringLiteral("real/config.dat"));
    const QString link = dir.file(settingsFileName());
    const QString chained = dir.file(QStringLiteral("chained.dat"));
    ASSERT_EQ(::symlink("real/config.dat", QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(::symlink("config.dat", QFile::encodeName(chained).constData()), 0);

    // A dangling link: the save creates its target.
    saveSettings(link, Settings {});
    EXPECT_EQ(readBytes(target), kStartUpFile);

    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0600), 0);
    saveSettings(chained, changedSettings());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(chained).isSymLink());
    EXPECT_EQ(loadedFrom(target), changedSettings());
    EXPECT_EQ(modeOf(target), 0600);
    // The temporary file lay beside the target and is gone.
    EXPECT_EQ(QDir(dir.file(QStringLiteral("real"))).entryList(QDir::Files | QDir::Hidden),
        QStringList { settingsFileName() });

    // A loop of links cannot be written.
    const QString loop = dir.file(QStringLiteral("loop.dat"));
    ASSERT_EQ(::symlink("loop.dat", QFile::encodeName(loop).constData()), 0);
    try {
        saveSettings(loop, Settings {});
        ADD_FAILURE() << "no error for a loop";
    } catch (const Error& error) {
        EXPECT_TRUE(error.message().startsWith(cannotWriteMessage(loop))) << error.message().toStdString();
    }
}
