#include "core/Error.h"
#include "settings/IniFile.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace quorvel;
using quorvel::test::readBytes;
using quorvel::test::TempDir;
using quorvel::test::writeBytes;

namespace {

QString cannotWriteMessage(const QString& path)
{
    return QStringLiteral("In %1 kann nicht geschrieben werden").arg(path);
}

// Runs `write` and expects the write error for `path`.
template <typename Write> void expectCannotWrite(const QString& path, Write write)
{
    try {
        write();
        ADD_FAILURE() << "no error for " << path.toStdString();
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), cannotWriteMessage(path));
    }
}

} // namespace

TEST(IniDocument, ReadsValuesByTheLayoutRules)
{
    const QByteArray text = "; comment=1\r\n"
                            "Orphan=before any section\r\n"
                            "[Main]\n"
                            "  Plain  =  spaced value  \n"
                            "Empty=\n"
                            "Double=\"  kept blanks  \"\n"
                            "Single='quoted'\n"
                            "Mixed=\"not stripped'\n"
                            "Lone=\"\n"
                            "Inner=a\"b\"c\n"
                            "Equals=a=b\n"
                            ";Commented=1\n"
                            "NoEquals\n"
                            "crlf=windows\r\n"
                            "Twice=first\n"
                            "Twice=second\n"
                            "Tabbed\t=\tx\t\n"
                            "[ spaced section ] trailing text\n"
                            "Key=in spaced\n"
                            "[main]\n"
                            "Later=in the second main\n"
                            "Plain=second\n"
                            "[Last]\n"
                            "NoFinalLineEnd=yes";
    const IniDocument document(text);
    struct Case {
        const char* section;
        const char* key;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        { "Main", "Plain", QStringLiteral("spaced value") },
        { "MAIN", "plain", QStringLiteral("spaced value") },
        { "Main", "Empty", QString() },
        { "Main", "Double", QStringLiteral("  kept blanks  ") },
        { "Main", "Single", QStringLiteral("quoted") },
        { "Main", "Mixed", QStringLiteral("\"not stripped'") },
        { "Main", "Lone", QStringLiteral("\"") },
        { "Main", "Inner", QStringLiteral("a\"b\"c") },
        { "Main", "Equals", QStringLiteral("a=b") },
        { "Main", "crlf", QStringLiteral("windows") },
        { "Main", "Twice", QStringLiteral("first") },
        { "Main", "Tabbed", QStringLiteral("x") },
        { "spaced section", "Key", QStringLiteral("in spaced") },
        { "Last", "NoFinalLineEnd", QStringLiteral("yes") },
        { "Main", "Commented", std::nullopt },
        { "Main", "NoEquals", std::nullopt },
        { "Main", "Later", std::nullopt }, // only the first section of a name counts
        { "Main", "Orphan", std::nullopt },
        { "Main", "Missing", std::nullopt },
        { "Missing", "Plain", std::nullopt },
        { "Main", "Key", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(document.value(QString::fromLatin1(c.section), QString::fromLatin1(c.key)), c.expected)
            << c.section << "/" << c.key;
}

TEST(IniDocument, CutsLongValuesTo2047Characters)
{
    const QByteArray longValue(3000, 'v');
    IniDocument document("[S]\nK=" + longValue + "\n");
    EXPECT_EQ(document.value(QStringLiteral("S"), QStringLiteral("K")), QString(kMaxIniValueLength, u'v'));
    // Written back as read, the value keeps all its bytes.
    ASSERT_TRUE(document.setValue(QStringLiteral("S"), QStringLiteral("K"), QString(kMaxIniValueLength, u'v')));
    EXPECT_EQ(document.bytes(), "[S]\nK=" + longValue + "\n");

    // A character outside the basic plane is not split at the cut.
    const QString text = QString(kMaxIniValueLength - 1, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80");
    const IniDocument wide("[S]\nK=" + text.toLocal8Bit() + "\n");
    EXPECT_EQ(wide.value(QStringLiteral("S"), QStringLiteral("K")), QString(kMaxIniValueLength - 1, u'a'));
}

TEST(IniDocument, EditsChangeOnlyTheKeysLine)
{
    struct Case {
        const char* name;
        QByteArray before;
        const char* section;
        const char* key;
        const char* value;
        QByteArray after;
    };
    const Case cases[] = {
        { "empty file gets the section", "", "S", "K", "v", "[S]\nK=v\n" },
        { "replace in place, key as given", "; c\n[s]\n  k = old \nOther=1\n", "S", "K", "new",
            "; c\n[s]\nK=new\nOther=1\n" },
        { "replace keeps CRLF", "[S]\r\nK=old\r\nL=1\r\n", "S", "K", "new", "[S]\r\nK=new\r\nL=1\r\n" },
        { "replace the first of two", "[S]\nK=1\nK=2\n", "S", "K", "3", "[S]\nK=3\nK=2\n" },
        { "replace on a last line without line end", "[S]\nK=old", "S", "K", "new", "[S]\nK=new" },
        { "append after the last non-blank line", "[S]\nA=1\n;note\n\n\n[T]\nB=2\n", "S", "K", "v",
            "[S]\nA=1\n;note\nK=v\n\n\n[T]\nB=2\n" },
        { "append to a header-only section", "[S]\n[T]\n", "S", "K", "v", "[S]\nK=v\n[T]\n" },
        { "append in CRLF file", "[S]\r\nA=1\r\n[T]\r\n", "S", "K", "v", "[S]\r\nA=1\r\nK=v\r\n[T]\r\n" },
        { "append at the end without final line end", "[S]\nA=1", "S", "K", "v", "[S]\nA=1\nK=v\n" },
        { "append to the first of two sections", "[S]\nA=1\n[S]\nB=2\n", "s", "K", "v", "[S]\nA=1\nK=v\n[S]\nB=2\n" },
        { "new section after missing line end", "[T]\nB=2", "S", "K", "v", "[T]\nB=2\n[S]\nK=v\n" },
        { "new section in CRLF file", "; x\r\n", "S", "K", "v", "; x\r\n[S]\r\nK=v\r\n" },
        { "commented key is not replaced", "[S]\n;K=old\n", "S", "K", "v", "[S]\n;K=old\nK=v\n" },
        { "empty value", "[S]\nK=old\n", "S", "K", "", "[S]\nK=\n" },
        { "blanks are quoted", "", "S", "K", " a ", "[S]\nK=\" a \"\n" },
        { "surrounding quotes are quoted", "", "S", "K", "'a'", "[S]\nK=\"'a'\"\n" },
        { "inner quotes stay bare", "", "S", "K", "a\"b", "[S]\nK=a\"b\n" },
        // A value that already reads as the new one keeps its line's bytes.
        { "same value keeps the line", "[S]\r\n  k = 'v'  \r\n", "S", "K", "v", "[S]\r\n  k = 'v'  \r\n" },
        { "undecodable value saved unchanged", "[S]\nK=M\xfcll\n", "S", "K", "M\xEF\xBF\xBDll", "[S]\nK=M\xfcll\n" },
        { "BOM before the first section", "\xEF\xBB\xBF[S]\nK=old\n", "S", "K", "new", "\xEF\xBB\xBF[S]\nK=new\n" },
        { "BOM and a key at the section's end", "\xEF\xBB\xBF[S]\r\nA=1\r\n", "S", "K", "v",
            "\xEF\xBB\xBF[S]\r\nA=1\r\nK=v\r\n" },
        { "BOM alone", "\xEF\xBB\xBF", "S", "K", "v", "\xEF\xBB\xBF[S]\nK=v\n" },
        { "only a leading BOM is passed over", "[T]\n\xEF\xBB\xBF[S]\nK=old\n", "S", "K", "v",
            "[T]\n\xEF\xBB\xBF[S]\nK=old\n[S]\nK=v\n" },
    };
    for (const Case& c : cases) {
        IniDocument document(c.before);
        const QString value = QString::fromUtf8(c.value);
        ASSERT_TRUE(document.setValue(QString::fromLatin1(c.section), QString::fromLatin1(c.key), value)) << c.name;
        EXPECT_EQ(document.bytes(), c.after) << c.name;
        EXPECT_EQ(document.value(QString::fromLatin1(c.section), QString::fromLatin1(c.key)), value) << c.name;
    }
}

TEST(IniDocument, RefusesLineBreaksInValues)
{
    for (const char* value : { "a\nb", "a\r", "\r\n" }) {
        IniDocument document("[S]\nK=old\n");
        EXPECT_FALSE(document.setValue(QStringLiteral("S"), QStringLiteral("K"), QString::fromLatin1(value)));
        EXPECT_EQ(document.bytes(), "[S]\nK=old\n");
    }
}

// Edits keep the document's index in step with its text: after each edit
// every lookup answers as in a document made afresh from the same bytes.
TEST(IniDocument, LookupsAfterEditsMatchAFreshDocument)
{
    IniDocument document("\xEF\xBB\xBF; head\r\n[A]\r\nx=1\r\n\r\n\r\n[B]\r\ny = 2\r\n[a]\r\nz=3\r\n[C]\r\nw=4");
    const char* const sections[] = { "A", "B", "C", "D" };
    const char* const keys[] = { "x", "y", "z", "w", "n", "m" };
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } edits[] = {
        { "A", "x", "longer value" },
        { "B", "n", "new" },
        { "C", "n", "at the unterminated end" },
        { "A", "x", "" },
        { "D", "m", "new section" },
        { "B", "y", " quoted " },
        { "A", "n", "after x" },
        { "C", "w", "5" },
        { "D", "n", "7" },
        { "B", "y", "2" },
    };
    for (const auto& edit : edits) {
        ASSERT_TRUE(document.setValue(
            QString::fromLatin1(edit.section), QString::fromLatin1(edit.key), QString::fromLatin1(edit.value)));
        const IniDocument fresh(document.bytes());
        for (const char* section : sections) {
            for (const char* key : keys) {
                EXPECT_EQ(document.value(QString::fromLatin1(section), QString::fromLatin1(key)),
                    fresh.value(QString::fromLatin1(section), QString::fromLatin1(key)))
                    << section << "/" << key << " after setting " << edit.section << "/" << edit.key;
            }
        }
        EXPECT_EQ(document.value(QString::fromLatin1(edit.section), QString::fromLatin1(edit.key)),
            QString::fromLatin1(edit.value));
    }
    EXPECT_EQ(document.bytes(),
        "\xEF\xBB\xBF; head\r\n[A]\r\nx=\r\nn=after x\r\n\r\n\r\n[B]\r\ny=2\r\nn=new\r\n[a]\r\nz=3\r\n"
        "[C]\r\nw=5\r\nn=at the unterminated end\r\n[D]\r\nm=new section\r\nn=7\r\n");
}

TEST(IniFile, WritesAndReadsRealFiles)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("config.dat"));
    EXPECT_EQ(readIniKey(path, QStringLiteral("S"), QStringLiteral("K")), std::nullopt);

    const QString folder = QString::fromUtf8("/home/jörg/Bilder äöü/");
    writeIniKey(path, QStringLiteral("S"), QStringLiteral("K"), folder);
    EXPECT_EQ(readBytes(path), "[S]\nK=" + folder.toLocal8Bit() + "\n");
    EXPECT_EQ(readIniKey(path, QStringLiteral("s"), QStringLiteral("k")), folder);

    writeIniKeys(path,
        { { QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("2") },
            { QStringLiteral("T"), QStringLiteral("L"), QStringLiteral("3") } });
    EXPECT_EQ(readBytes(path), "[S]\nK=2\n[T]\nL=3\n");
}

TEST(IniFile, RemovesLeftoverTemporariesOnly)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("config.dat"));
    const QStringList leftovers { QStringLiteral("config.dat.tmp-AbC123"), QStringLiteral("config.dat.tmp-zzzzzz") };
    const QStringList others { QStringLiteral("config.dat.tmp-toolong"), QStringLiteral("config.dat.tmp-short"),
        QStringLiteral("other.dat.tmp-AbC123"), QStringLiteral("config.dat.bak") };
    for (const QString& name : leftovers + others)
        writeBytes(dir.file(name), "x");
    writeIniKey(path, QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"));

    QStringList expected = others;
    expected << QStringLiteral("config.dat");
    expected.sort();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);
}

TEST(IniFile, FailedWritesNameThePathAndLeaveTheFile)
{
    TempDir dir;
    const QString missingFolder = dir.file(QStringLiteral("gone/config.dat"));
    expectCannotWrite(missingFolder, [&] { writeIniKey(missingFolder, "S", "K", "v"); });
    EXPECT_FALSE(QDir(dir.file(QStringLiteral("gone"))).exists());

    writeBytes(dir.file(QStringLiteral("plain")), "x");
    const QString folderIsFile = dir.file(QStringLiteral("plain/config.dat"));
    expectCannotWrite(folderIsFile, [&] { writeIniKey(folderIsFile, "S", "K", "v"); });

    const QString folderAtPath = dir.file(QStringLiteral("config.dat"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("config.dat")));
    expectCannotWrite(folderAtPath, [&] { writeIniKey(folderAtPath, "S", "K", "v"); });

    // A value no line can hold: nothing of the batch is written.
    const QString path = dir.file(QStringLiteral("settings.ini"));
    writeBytes(path, "[S]\nK=old\n");
    expectCannotWrite(path, [&] { writeIniKeys(path, { { "S", "K", "new" }, { "S", "L", "two\nlines" } }); });
    EXPECT_EQ(readBytes(path), "[S]\nK=old\n");
}

TEST(IniFile, ReadOnlyFileIsNotWritten)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes read-only files";
    TempDir dir;
    const QString path = dir.file(QStringLiteral("config.dat"));
    writeBytes(path, "[S]\nK=old\n");
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    expectCannotWrite(path, [&] { writeIniKey(path, "S", "K", "new"); });
    EXPECT_EQ(readBytes(path), "[S]\nK=old\n");
}
