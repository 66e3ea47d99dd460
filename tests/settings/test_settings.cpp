#include "core/Error.h"
#include "settings/Settings.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace quorvel;
using quorvel::test::readBytes;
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
    for (const Case& c : cases) {
        writeBytes(path, c.file);
        Settings expected;
        c.expect(expected);
        EXPECT_EQ(loadedFrom(path), expected) << c.file.data();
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
