// The project file: round trips of every key through a real file, relative
// paths that follow a moved folder, names that are not UTF-8, unknown keys
// kept, and the refusals of damaged, newer and wrongly typed files.
#include "core/Error.h"
#include "project/Project.h"
#include "settings/Settings.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Builds one Entry. With no page text the selection stays a default PageSelection and nothing is
// parsed. Any other text must be a list that PageSelection::parse accepts, such as "1-3,7",
// because its result is dereferenced at once.
Entry entryAt(const QString& path, PagePreparation preparation = {}, const QString& pages = {})
{
    return Entry { path, preparation, pages.isEmpty() ? PageSelection() : *PageSelection::parse(pages) };
}

// Takes the entries exactly as given, so a case can set nativePath and unknown keys itself. All
// other project fields keep their defaults.
Project projectOf(const QList<ProjectEntry>& entries)
{
    Project project;
    project.entries = entries;
    return project;
}

// The short way for plain entries: projectEntries wraps each Entry, and the test need not fill in
// the additional fields of ProjectEntry.
Project projectWith(const EntryList& entries)
{
    return projectOf(projectEntries(entries));
}

// Parses the file with Qt alone instead of readProject, so the checks see the stored keys and a
// mistake made alike by writer and reader cannot cancel out. Text that is no JSON object gives an
// empty object, in which each lookup falls back to a default value.
QJsonObject writtenObject(const QString& path)
{
    return QJsonDocument::fromJson(readBytes(path)).object();
}

// If "entries" is missing or empty, at(0) gives an undefined value and the result is an empty
// object, so a check for an expected value fails without a crash.
QJsonObject firstEntryWritten(const QString& path)
{
    return writtenObject(path).value(QStringLiteral("entries")).toArray().at(0).toObject();
}

// Returns the message of the Error that readProject throws. A file that is read gives a fixed text
// which no expected message starts with, so a missing refusal fails the comparison and shows its
// cause. An exception of another type is not caught here and fails the test.
QString refusalOf(const QString& path)
{
    try {
        readProject(path);
    } catch (const Error& error) {
        return error.message();
    }
    return QStringLiteral("(read without a word)");
}

// Each case is written and read back, and the result must equal the project that went in. The raw
// JSON is checked as well, because a round trip alone would not notice a path stored as absolute
// where it should be relative.
TEST(ProjectFile, EveryKeyRoundTripsThroughTheFile)
{
    TempDir dir;
    // A second folder that does not contain the project file; an entry in it has to be stored with
    // its absolute path.
    TempDir elsewhere;
    const QString project = dir.file(QStringLiteral("list.quorvel"));

    PagePreparation every;
    every.rotate = 90;
    every.crop = QRect(10, 20, 300, 400);
    every.split = PagePreparation::Split::RightFirst;
    // All the switches are on at once, so a key that is dropped or swapped on the way breaks the
    // equality. The other split value needs a second entry, since one entry holds just one.
    every.deskew = every.trim = every.clean = every.fitWidth = every.scan = true;
    PagePreparation leftFirst;
    leftFirst.rotate = 270;
    leftFirst.split = PagePreparation::Split::LeftFirst;
    Project withChoices;
    withChoices.gameCode = QStringLiteral("SLUS00594");
    withChoices.compression = 9;
    // The values are in range but at the edge or of a special kind: -12 is a size in pixels
    // because it is negative, 480 is the largest height the reader takes, and kColorHotLight is a
    // system colour instead of an RGB value.
    withChoices.text = ProjectTextLook { QStringLiteral("DejaVu Sans"), -12, kFontBold | kFontStrikeOut, 0x3366FF, 128,
        kColorHotLight, 480, false, {} };
    Project unknownKeys;
    // The unknown value nests an object, a list and a JSON null, so it survives only if it is
    // carried along as a whole. Further unknown keys sit in the text block and in an entry, since
    // each level keeps its own.
    unknownKeys.unknown = QJsonObject { { QStringLiteral("comment"), QStringLiteral("kept") },
        { QStringLiteral("future"),
            QJsonObject { { QStringLiteral("deep"), QJsonArray { 1, true, QJsonValue() } } } } };
    unknownKeys.text.unknown = QJsonObject { { QStringLiteral("shadow"), 3 } };
    ProjectEntry unknownEntry { entryAt(dir.file(QStringLiteral("a.png"))), {}, {} };
    unknownEntry.unknown = QJsonObject { { QStringLiteral("label"), QStringLiteral("cover") } };
    unknownKeys.entries = { unknownEntry };
    // The bytes 0xFF and 0xFE never occur in UTF-8, so no QString can hold this name faithfully.
    // The path "shown only" is deliberately unrelated to nativePath: the file must be written from
    // the bytes, and this text must not come back.
    ProjectEntry notUtf8 { entryAt(QStringLiteral("shown only")), QFile::encodeName(dir.path()) + "/bad\xff\xfe.png",
        {} };

    const struct {
        const char* name;
        Project project;
        // A null pointer skips the path check, for a project without entries.
        const char* storedPath; // "path" of the first entry as written; "" for the absolute one
    } cases[] = {
        { "relative below the folder", projectWith({ entryAt(dir.file(QStringLiteral("a.png"))) }), "a.png" },
        { "relative in a subfolder", projectWith({ entryAt(dir.file(QStringLiteral("sub/deeper/ß ✓.pdf"))) }),
            "sub/deeper/ß ✓.pdf" },
        { "absolute outside the folder", projectWith({ entryAt(elsewhere.file(QStringLiteral("c.gif"))) }), "" },
        { "every preparation key and pages",
            projectWith({ entryAt(dir.file(QStringLiteral("a.pdf")), every, QStringLiteral("1-3,7")),
                entryAt(dir.file(QStringLiteral("b.png")), leftFirst) }),
            "a.pdf" },
        { "choices without entries", withChoices, nullptr },
        { "unknown keys at every level", unknownKeys, "a.png" },
        { "a name that is not UTF-8", projectOf({ notUtf8 }), "bad\\xff\\xfe.png" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Project expected = c.project;
        for (ProjectEntry& entry : expected.entries) {
            // For a byte name the reader makes the visible path itself, with each undecodable byte
            // spelled out as a backslash, x and two hex digits. The expected project therefore
            // gets that spelling in place of "shown only"; the bytes in nativePath must come back
            // unchanged.
            if (!entry.nativePath.isEmpty())
                entry.entry.path = QStringLiteral("%1/bad\\xff\\xfe.png").arg(dir.path());
        }
        // Every case overwrites the same file. After the loop it holds the last case, and the
        // "pathBytes" check below relies on that, so the case with the byte name has to stay last
        // in the table.
        writeProject(project, c.project);
        EXPECT_EQ(readProject(project), expected);
        const QJsonObject written = writtenObject(project);
        // The writer puts the version in although the reader also takes files without one, as the
        // hand-written files in the next tests show.
        EXPECT_EQ(written.value(QStringLiteral("version")).toInt(), kProjectFormatVersion);
        if (c.storedPath) {
            const QString stored = firstEntryWritten(project).value(QStringLiteral("path")).toString();
            // An empty storedPath makes *c.storedPath the terminating zero, which counts as false,
            // so the stored text is compared with the entry's own absolute path.
            EXPECT_EQ(stored, *c.storedPath ? QString::fromUtf8(c.storedPath) : c.project.entries[0].entry.path);
        }
        saveFuzzSeed(QStringLiteral("project"), QString::fromLatin1(c.name), readBytes(project));
    }
    // The not-UTF-8 name is kept as its bytes, relative to the folder.
    EXPECT_EQ(firstEntryWritten(project).value(QStringLiteral("pathBytes")).toString(),
        QString::fromLatin1(QByteArray("bad\xff\xfe.png").toBase64()));
}

// Takes the choices out of one Settings, sends them through a file and applies them to another.
// Whole Settings are compared, so a field that is changed by mistake shows up as well as one that
// is lost.
TEST(ProjectFile, ChoicesMapToAndFromTheSettings)
{
    Settings chosen;
    chosen.compression = 2;
    chosen.textHeight = 300;
    chosen.addFileName = false;
    chosen.textBackground = kColorWindowText;
    chosen.font = FontSpec { QStringLiteral("Noto Sans CJK JP"), 14, kFontItalic | kFontUnderline, 0x0000FF, 128 };
    Project project;
    takeProjectChoices(project, chosen);
    TempDir dir;
    writeProject(dir.file(QStringLiteral("p.quorvel")), project);
    // The plain red (0x0000FF) is written as "#FF0000", the system colour as its number.
    const QJsonObject text
        = writtenObject(dir.file(QStringLiteral("p.quorvel"))).value(QStringLiteral("text")).toObject();
    EXPECT_EQ(text.value(QStringLiteral("color")).toString(), QStringLiteral("#FF0000"));
    EXPECT_EQ(text.value(QStringLiteral("background")).toInt(), kColorWindowText);
    // The style flags become a list of words, and the comparison also fixes their order.
    EXPECT_EQ(text.value(QStringLiteral("style")).toArray(), (QJsonArray { "italic", "underline" }));

    Settings applied; // folders and the preview are no choices of a project
    applied.pictureDir = QStringLiteral("/pictures");
    applyProjectChoices(readProject(dir.file(QStringLiteral("p.quorvel"))), applied);
    Settings expected = chosen;
    // The folder comes from the target, not from the chosen settings. Had applyProjectChoices
    // copied it too, "/pictures" would be gone and the comparison would fail.
    expected.pictureDir = QStringLiteral("/pictures");
    EXPECT_EQ(applied, expected);

    // A project that names only the height leaves every other choice alone.
    writeBytes(
        dir.file(QStringLiteral("h.quorvel")), R"({"entries": [], "text": {"height": 100, "color": "#00ff80"}})");
    Settings partly = chosen;
    applyProjectChoices(readProject(dir.file(QStringLiteral("h.quorvel"))), partly);
    expected = chosen;
    expected.textHeight = 100;
    // Colour numbers hold red in the lowest byte, while the text form starts with red. "#00ff80"
    // is red 00, green FF, blue 80, which gives 0x80FF00. The lower-case digits show that the
    // reader takes both cases.
    expected.font.color = 0x80FF00;
    EXPECT_EQ(partly, expected);
}

// Covers what a person may type that the writer would not produce, then checks where the entries
// point once the folder has a new name.
TEST(ProjectFile, HandWrittenFilesAndMovedFolders)
{
    TempDir dir;
    const QString folder = dir.file(QStringLiteral("books"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/scans")));
    // Just this one file is created. The other entries name files that do not exist, and reading
    // still succeeds: a project may list files that are absent.
    writeBytes(folder + QStringLiteral("/scans/p1.png"), "png");
    // The file starts with a UTF-8 byte order mark, which the reader has to skip. Dots in a path
    // are resolved, so "./scans/../scans/p2.png" becomes scans/p2.png below the folder. The last
    // entry has both path keys, and "pathBytes" wins over "path".
    writeBytes(folder + QStringLiteral("/list.quorvel"),
        "\xEF\xBB\xBF"
        R"({"entries": [{"path": "scans/p1.png"}, {"path": "./scans/../scans/p2.png"},
                          {"path": "../outside.txt"}, {"path": "/abs/x.png", "pathBytes": "L2J5dGVzLnBuZw=="}]})");
    const Project read = readProject(folder + QStringLiteral("/list.quorvel"));
    EXPECT_EQ(entryList(read.entries),
        (EntryList { entryAt(folder + QStringLiteral("/scans/p1.png")),
            entryAt(folder + QStringLiteral("/scans/p2.png")), entryAt(dir.file(QStringLiteral("outside.txt"))),
            entryAt(QStringLiteral("/bytes.png")) }));
    // Keys that are absent stay unset instead of turning into default values, so applying such a
    // project leaves those settings alone.
    EXPECT_FALSE(read.gameCode || read.compression);
    EXPECT_EQ(read.text, ProjectTextLook {});
    EXPECT_TRUE(read.unknown.isEmpty());

    // Saved again, then the folder moved with its files: the relative
    // entries follow it, the absolute one stays.
    writeProject(folder + QStringLiteral("/list.quorvel"), read);
    // An assertion, because without the rename the checks below would say nothing about a moved
    // folder.
    ASSERT_TRUE(QDir().rename(folder, dir.file(QStringLiteral("moved"))));
    const Project moved = readProject(dir.file(QStringLiteral("moved/list.quorvel")));
    EXPECT_EQ(moved.entries[0].entry.path, dir.file(QStringLiteral("moved/scans/p1.png")));
    EXPECT_TRUE(QFile::exists(moved.entries[0].entry.path));
    // This file lies beside the folder. The old and the new folder share a parent, so the entry
    // must lead to the same place after the move.
    EXPECT_EQ(moved.entries[2].entry.path, dir.file(QStringLiteral("outside.txt")));
    EXPECT_EQ(moved.entries[3].entry.path, QStringLiteral("/bytes.png"));
}

// Unknown keys must last through a read, an edit and a save, while known keys that the edit
// cleared must vanish from the file.
TEST(ProjectFile, UnknownKeysSurviveASaveOfTheReadProject)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("list.quorvel"));
    writeBytes(path, R"({"entries": [{"path": "a.png", "rotate": 180, "note": {"by": "hand"}}],
                        "gameCode": "SLES1", "text": {"height": 200, "outline": [1, 2]}, "theme": "dark"})");
    Project project = readProject(path);
    // A rotation of 0 is the default and is not written. The comparison of the whole entry below
    // therefore expects no "rotate" key at all, not one with the value 0.
    project.entries[0].entry.preparation.rotate = 0; // an edit in the window
    project.gameCode.reset();
    writeProject(path, project);
    const QJsonObject written = writtenObject(path);
    EXPECT_EQ(written.value(QStringLiteral("theme")).toString(), QStringLiteral("dark"));
    EXPECT_FALSE(written.contains(QStringLiteral("gameCode")));
    // Comparing the whole object also proves that the text choices that were never set are not
    // filled in on saving.
    EXPECT_EQ(written.value(QStringLiteral("text")).toObject(),
        (QJsonObject { { QStringLiteral("height"), 200 }, { QStringLiteral("outline"), QJsonArray { 1, 2 } } }));
    EXPECT_EQ(firstEntryWritten(path),
        (QJsonObject { { QStringLiteral("path"), QStringLiteral("a.png") },
            { QStringLiteral("note"), QJsonObject { { QStringLiteral("by"), QStringLiteral("hand") } } } }));
}

// Each damaged text must be refused with a message that names the file and, where there is one,
// the line, entry or key at fault.
TEST(ProjectFile, DamagedNewerAndWronglyTypedFilesAreRefusedByName)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("list.quorvel"));
    // Entries are counted from 1 in messages, unlike the list index; a case with two entries
    // expects "entry 2" for the second.
    const QString entry1 = QStringLiteral("%1: entry 1: ").arg(path);
    const QString text = QStringLiteral("%1: text: ").arg(path);
    // The brackets are balanced, so the depth of the nesting is the one reason to refuse this
    // value.
    const QByteArray deep = QByteArray(3000, '[') + QByteArray(3000, ']');
    const struct {
        // Many values sit just past a limit. A crop with x 2147483647 and width 1 ends at
        // 2147483648, more than a 32-bit int holds. The background 4294967296 is 2^32, one more
        // than 32 bits can hold. The font name has 32 characters where 31 are allowed, and
        // "SLUS005940" has ten where nine are.
        QByteArray file;
        QString message; // the whole message, or its start where Qt words the rest
    } cases[] = {
        { R"({"entries": [)", path + QStringLiteral(": line 1: not a valid project file (damaged JSON: ") },
        { "{\"entries\": []}\n\xff", path + QStringLiteral(": line 2: not a valid project file (damaged JSON: ") },
        { R"({"entries": [], "x": )" + deep + "}",
            path + QStringLiteral(": line 1: not a valid project file (damaged") },
        { R"({"entries": [], "compression": 1e400})", path + QStringLiteral(": line 1: not a valid project file") },
        { "", path + QStringLiteral(": line 1: not a valid project file (damaged JSON: ") },
        { "[]", path + QStringLiteral(": not a Quorvel project (the file holds no JSON object)") },
        { "{}", path + QStringLiteral(": no \"entries\" list: not a Quorvel project") },
        { R"({"entries": {}})", path + QStringLiteral(": \"entries\" must be a list") },
        { R"({"version": 2, "entries": "anything new"})",
            path
                + QStringLiteral(": written by a newer Quorvel (project format version 2); this one reads version 1") },
        { R"({"version": 1e300, "entries": []})",
            path
                + QStringLiteral(
                    ": written by a newer Quorvel (project format version 1e+300); this one reads version 1") },
        { R"({"version": "1", "entries": []})", path + QStringLiteral(": \"version\" must be a whole number from 1") },
        { R"({"version": 0.5, "entries": []})", path + QStringLiteral(": \"version\" must be a whole number from 1") },
        { "{\"entries\": [],\n \"entries\": []}",
            path + QStringLiteral(": line 2: the key \"entries\" appears twice in one object") },
        { "{\"entries\": [{\"path\": \"a\", \"rotate\": 90,\n\"\\u0072otate\": 0}]}",
            path + QStringLiteral(": line 2: the key \"rotate\" appears twice in one object") },
        { R"({"entries": [7]})", entry1 + QStringLiteral("must be an object with a \"path\"") },
        { R"({"entries": [{}]})", entry1 + QStringLiteral("\"path\" is missing") },
        { R"({"entries": [{"path": 5}]})", entry1 + QStringLiteral("\"path\" must be a text") },
        { R"({"entries": [{"path": ""}]})", entry1 + QStringLiteral("\"path\" is empty") },
        { R"({"entries": [{"path": "a\u0000.png"}]})", entry1 + QStringLiteral("\"path\" holds a NUL character") },
        { R"({"entries": [{"path": "a\ud800.png"}]})",
            entry1
                + QStringLiteral(
                    "\"path\" is no valid Unicode (a name that is not UTF-8 is written as \"pathBytes\")") },
        { R"({"entries": [{"pathBytes": "!!"}]})", entry1 + QStringLiteral("\"pathBytes\" must be base64 text") },
        { R"({"entries": [{"pathBytes": "YQBi"}]})", entry1 + QStringLiteral("\"pathBytes\" holds a NUL byte") },
        { R"({"entries": [{"path": "a", "rotate": 45}]})",
            entry1 + QStringLiteral("\"rotate\" must be 0, 90, 180 or 270") },
        { R"({"entries": [{"path": "a", "rotate": "90"}]})",
            entry1 + QStringLiteral("\"rotate\" must be 0, 90, 180 or 270") },
        { R"({"entries": [{"path": "a", "crop": [1, 2, 3]}]})",
            entry1
                + QStringLiteral("\"crop\" must be a list of four whole numbers [x, y, width, height], x and y from 0, "
                                 "width and height from 1") },
        { R"({"entries": [{"path": "a", "crop": [-1, 0, 5, 5]}]})", entry1 + QStringLiteral("\"crop\" must be") },
        { R"({"entries": [{"path": "a", "crop": [0, 0, 0, 5]}]})", entry1 + QStringLiteral("\"crop\" must be") },
        { R"({"entries": [{"path": "a", "crop": [0, 0, 1.5, 5]}]})", entry1 + QStringLiteral("\"crop\" must be") },
        { R"({"entries": [{"path": "a", "crop": [0, 0, 1e20, 5]}]})", entry1 + QStringLiteral("\"crop\" must be") },
        { R"({"entries": [{"path": "a", "crop": [2147483647, 0, 1, 5]}]})",
            entry1 + QStringLiteral("\"crop\" reaches past the largest picture") },
        { R"({"entries": [{"path": "a", "split": "up"}]})",
            entry1 + QStringLiteral("\"split\" must be \"ltr\" or \"rtl\"") },
        { R"({"entries": [{"path": "a", "deskew": "yes"}]})",
            entry1 + QStringLiteral("\"deskew\" must be true or false") },
        { R"({"entries": [{"path": "a", "trim": 1}]})", entry1 + QStringLiteral("\"trim\" must be true or false") },
        { R"({"entries": [{"path": "a", "clean": "yes"}]})",
            entry1 + QStringLiteral("\"clean\" must be true or false") },
        { R"({"entries": [{"path": "a", "fitWidth": null}]})",
            entry1 + QStringLiteral("\"fitWidth\" must be true or false") },
        { R"({"entries": [{"path": "a", "prepare": "scans"}]})",
            entry1 + QStringLiteral("\"prepare\" must be \"scan\"") },
        { R"({"entries": [{"path": "a", "prepare": true}]})", entry1 + QStringLiteral("\"prepare\" must be \"scan\"") },
        { R"({"entries": [{"path": "a", "pages": "3-1"}]})",
            entry1
                + QStringLiteral("\"pages\" must be a page list such as \"1-3,7\": the range \"3-1\" runs backwards") },
        { R"({"entries": [{"path": "a", "pages": 5}]})",
            entry1 + QStringLiteral("\"pages\" must be a text such as \"1-3,7\"") },
        { R"({"entries": [{"path": "a"}, {"path": "b", "rotate": 1}]})",
            path + QStringLiteral(": entry 2: \"rotate\" must be 0, 90, 180 or 270") },
        { R"({"entries": [], "gameCode": "slus00594"})",
            path
                + QStringLiteral(
                    ": \"gameCode\" must be up to nine capital letters and digits, such as \"SLUS00594\"") },
        { R"({"entries": [], "gameCode": "SLUS005940"})", path + QStringLiteral(": \"gameCode\" must be") },
        { R"({"entries": [], "compression": 10})",
            path + QStringLiteral(": \"compression\" must be a whole number from 1 to 9") },
        { R"({"entries": [], "compression": "6"})", path + QStringLiteral(": \"compression\" must be a whole number") },
        { R"({"entries": [], "text": []})", text + QStringLiteral("must be an object") },
        { R"({"entries": [], "text": {"height": 99}})",
            text + QStringLiteral("\"height\" must be a whole number from 100 to 480") },
        { R"({"entries": [], "text": {"font": "0123456789012345678901234567890X"}})",
            text + QStringLiteral("\"font\" must be a font name of 1 to 31 characters") },
        { R"({"entries": [], "text": {"font": " "}})", text + QStringLiteral("\"font\" must be a font name") },
        { R"({"entries": [], "text": {"size": 0}})",
            text
                + QStringLiteral(
                    "\"size\" must be a whole number from -2000 to 2000 other than 0 (points; negative: pixels)") },
        { R"({"entries": [], "text": {"style": ["bold", "heavy"]}})",
            text
                + QStringLiteral(
                    "\"style\" must be a list of the words \"bold\", \"italic\", \"underline\", \"strikeOut\"") },
        { R"({"entries": [], "text": {"color": "#12345G"}})",
            text + QStringLiteral("\"color\" must be a colour such as \"#FF8000\" or a whole colour number") },
        { R"({"entries": [], "text": {"background": 4294967296}})",
            text + QStringLiteral("\"background\" must be a colour") },
        { R"({"entries": [], "text": {"charset": 256}})",
            text + QStringLiteral("\"charset\" must be a whole number from 0 to 255") },
        { R"({"entries": [], "text": {"fileNameHeading": "no"}})",
            text + QStringLiteral("\"fileNameHeading\" must be true or false") },
    };
    int seed = 0;
    for (const auto& c : cases) {
        // Cut to 80 bytes, since the deeply nested case alone is more than 6000 bytes long.
        SCOPED_TRACE(c.file.left(80).toStdString());
        writeBytes(path, c.file);
        const QString message = refusalOf(path);
        EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        // The number is the place in the table, so a case inserted in the middle shifts the names
        // of all seeds after it.
        saveFuzzSeed(QStringLiteral("project"), QStringLiteral("refused-%1").arg(seed++), c.file);
    }
}

// Checks the size limit on reading, then that a failed write leaves both the old file and the
// folder around it as they were.
TEST(ProjectFile, FileLimitsAndFailedWritesLoseNothing)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("list.quorvel"));
    // Too large: refused before it is read (a sparse file costs no disk).
    {
        // The inner block closes the file before it is read and later replaced.
        QFile big(path);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // One byte past the limit, so the size alone decides.
        ASSERT_TRUE(big.resize(kMaxProjectFileBytes + 1));
    }
    EXPECT_TRUE(refusalOf(path).contains(path)) << refusalOf(path).toStdString();
    EXPECT_TRUE(refusalOf(dir.file(QStringLiteral("missing.quorvel"))).contains(QStringLiteral("missing.quorvel")));

    // A value the reader would refuse is not written; the old file stays.
    writeProject(path, projectWith({ entryAt(dir.file(QStringLiteral("a.png"))) }));
    // The bytes of the last good save. Three refused writes follow, and the file must still match
    // them exactly.
    const QByteArray before = readBytes(path);
    PagePreparation empty;
    // A crop that is set but has no size is an error; it must not pass for a page without a crop.
    // The reader asks for a width and height from 1.
    empty.crop = QRect(0, 0, 0, 0);
    Project bad = projectWith({ entryAt(dir.file(QStringLiteral("a.png")), empty) });
    EXPECT_THROW(writeProject(path, bad), Error);
    bad = Project {};
    // Nine characters, so the length is allowed and the space is what must be refused.
    bad.gameCode = QStringLiteral("SLUS 0594");
    EXPECT_THROW(writeProject(path, bad), Error);
    EXPECT_THROW(writeProject(path, projectWith({ entryAt(QString()) })), Error);
    EXPECT_EQ(readBytes(path), before);
    // No folder: an error, nothing made.
    EXPECT_THROW(writeProject(dir.file(QStringLiteral("no/such/list.quorvel")), Project {}), Error);
    // The listing would also show a leftover temporary file or a newly made "no" folder, so a
    // failed write must clean up after itself.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { "list.quorvel" });
}

} // namespace
