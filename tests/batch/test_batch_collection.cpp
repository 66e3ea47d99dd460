// The batch's parts without the packer: the game code in a folder's name, the
// collection scan, a game's inputs (nested folders, a project) and the
// up-to-date record.
#include "batch/BatchCollection.h"
#include "batch/BatchRecord.h"
#include "batch/FolderGameCode.h"
#include "batch/GameInputs.h"
#include "core/Error.h"
#include "pages/EntryCollection.h"
#include "settings/Settings.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

TEST(FolderGameCode, ReadsTheCommonSpellingsAnywhereInTheNameAndRefusesTheRest)
{
    const struct {
        const char* name;
        const char* code; // nullptr: no code
    } cases[] = {
        { "SLUS00594", "SLUS00594" }, { "SLUS-00594", "SLUS00594" }, { "SLUS_005.94", "SLUS00594" },
        { "slus00594", "SLUS00594" }, { "SLUS-00594 Some Game", "SLUS00594" }, { "SCES 012.34 (Disc 1)", "SCES01234" },
        { "ESPM.00001", "ESPM00001" }, { "sLpS_000.01.iso", "SLPS00001" }, { "SLUS00594-Title", "SLUS00594" },
        // In brackets or parentheses, at the start or after the title, or bare after it.
        { "[SLUS-00594] Title", "SLUS00594" }, { "(SLES-01234) Title", "SLES01234" },
        { "Title [SLPS-01234]", "SLPS01234" }, { "[SCES_123.45] Other", "SCES12345" },
        { "Some Game SLUS00594", "SLUS00594" }, { " SLUS00594", "SLUS00594" }, { "Title (slus 00594)", "SLUS00594" },
        { "SLUS Collection [SLES-00001]", "SLES00001" }, // a prefix alone is a word, not a code
        { "SLUS00594 [SLUS-00594]", "SLUS00594" }, // the same code twice
        { "SLUS0059", nullptr }, // four digits
        { "SLUS005945", nullptr }, // six
        { "SLUS00594x", nullptr }, // a letter right after the code
        { "XSLUS00594", nullptr }, // a letter right before it
        { "SLUS--00594", nullptr }, // two separators
        { "SLUS_00.5.94", nullptr }, // two dots
        { "SLUS_005.9", nullptr }, // a dot, then too few digits
        { "SLUS_0059.4", nullptr }, // a dot after the fourth digit
        { "SLUS_.00594", nullptr }, // a dot before the first digit
        { "XXXX00594", nullptr }, // unknown prefix
        { "SLUX00594", nullptr }, { "SLUS", nullptr }, { "", nullptr }, { "SLUS Collection", nullptr },
        { "SLUS\u0660\u0660594", nullptr }, // digits of another script
        { "[SLUS-00594] and [SLES-01234]", nullptr }, // two different codes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> code = gameCodeFromFolderName(QString::fromUtf8(c.name));
        if (c.code)
            EXPECT_EQ(code.value_or(QStringLiteral("<none>")), QString::fromLatin1(c.code));
        else
            EXPECT_FALSE(code.has_value()) << code->toStdString();
    }
}

TEST(BatchCollection, GamesInNaturalOrderAndLeftOutFoldersWithTheirReason)
{
    TempDir collection;
    for (const char* name : { "SLUS-00594 Game", "notes", "slus00594", "SCES10000", "SCES9000 short", ".hidden",
             "SLES-00001 + SLES-00002" })
        ASSERT_TRUE(QDir().mkpath(collection.file(QString::fromUtf8(name))));
    writeBytes(collection.file("SLPS00001"), "a file, not a folder");
    ASSERT_EQ(
        ::symlink(collection.file("SCES10000").toUtf8().constData(), collection.file("SLPM00002").toUtf8().constData()),
        0);

    const BatchCollection scan = scanCollection(collection.path());
    ASSERT_EQ(scan.games.size(), 2);
    EXPECT_EQ(scan.games[0].code, QStringLiteral("SCES10000"));
    EXPECT_EQ(scan.games[0].folder, collection.file("SCES10000"));
    EXPECT_EQ(scan.games[1].code, QStringLiteral("SLUS00594"));
    EXPECT_EQ(scan.games[1].folder, collection.file("SLUS-00594 Game"));
    QStringList leftOut;
    for (const LeftOutFolder& folder : scan.leftOut)
        leftOut << QDir(collection.path()).relativeFilePath(folder.folder) + QStringLiteral(": ") + folder.reason;
    EXPECT_EQ(leftOut,
        QStringList({ QStringLiteral("notes: its name holds no game code"),
            QStringLiteral("SCES9000 short: its name holds no game code"),
            QStringLiteral("SLES-00001 + SLES-00002: its name holds 2 game codes, SLES00001 and SLES00002; rename it "
                           "to keep one"),
            QStringLiteral("slus00594: a duplicate of SLUS00594 (%1)").arg(collection.file("SLUS-00594 Game")) }));

    EXPECT_THROW(scanCollection(collection.file("missing")), Error);
    EXPECT_THROW(scanCollection(collection.file("SLPS00001")), Error);
}

TEST(GameInputs, AFolderGivesItsEntriesAndThoseOfItsSubfoldersInNaturalPathOrder)
{
    TempDir game;
    for (const char* folder : { "ch10", "ch2/part1", "empty", ".hidden" })
        ASSERT_TRUE(QDir().mkpath(game.file(QString::fromUtf8(folder))));
    for (const char* file : { "page10.png", "page2.PNG", "notes.md", "ch10/a.txt", "ch2/b.jpg", "ch2/part1/c.pdf",
             "ch2/a1.dat", ".hidden/x.png", ".dot.png", "z.zip" })
        writeBytes(game.file(QString::fromUtf8(file)), "x");
    ASSERT_EQ(::symlink(game.path().toUtf8().constData(), game.file("loop").toUtf8().constData()), 0);

    QStringList relative;
    for (const QString& path : folderEntries(game.path()))
        relative << QDir(game.path()).relativeFilePath(path);
    EXPECT_EQ(relative,
        QStringList(
            { "ch2/a1.dat", "ch2/b.jpg", "ch2/part1/c.pdf", "ch10/a.txt", "page2.PNG", "page10.png", "z.zip" }));

    const GameInputs inputs = readGameInputs(game.path());
    EXPECT_FALSE(inputs.project.has_value());
    EXPECT_EQ(entryPaths(inputs.entries), folderEntries(game.path()));
    EXPECT_EQ(inputs.files, folderEntries(game.path()));
    // One rule for every folder: dropped on the window or named on the command line alike.
    EXPECT_EQ(collectEntries(QStringList { game.path() }).accepted, folderEntries(game.path()));
    EXPECT_EQ(expandFolders({ game.path() }), folderEntries(game.path()));

    TempDir empty;
    writeBytes(empty.file("readme.md"), "nothing to build");
    EXPECT_THROW(readGameInputs(empty.path()), Error);
}

TEST(GameInputs, AProjectGivesItsEntriesAndChoicesAndIsItselfAnInput)
{
    TempDir game;
    writeBytes(game.file("a.txt"), "a");
    writeBytes(game.file("b.txt"), "b");
    writeBytes(game.file("ignored.png"), "the project's list decides");
    writeBytes(game.file("game.quorvel"),
        R"({"version": 1, "entries": [{"path": "b.txt"}, {"path": "a.txt"}], "compression": 3})");
    const GameInputs inputs = readGameInputs(game.path());
    ASSERT_TRUE(inputs.project.has_value());
    EXPECT_EQ(inputs.project->compression, 3);
    EXPECT_EQ(entryPaths(inputs.entries), QStringList({ game.file("b.txt"), game.file("a.txt") }));
    EXPECT_EQ(inputs.files, QStringList({ game.file("game.quorvel"), game.file("b.txt"), game.file("a.txt") }));

    writeBytes(game.file("second.quorvel"), R"({"version": 1, "entries": []})");
    EXPECT_THROW(readGameInputs(game.path()), Error);
    QFile::remove(game.file("game.quorvel"));
    EXPECT_THROW(readGameInputs(game.path()), Error); // a project without entries
    writeBytes(game.file("second.quorvel"), "{ damaged");
    EXPECT_THROW(readGameInputs(game.path()), Error);
}

TEST(BatchRecord, WritesAndReadsBackAndADamagedOneReadsAsEmpty)
{
    BatchRecord record;
    const QByteArray inputs(64, 'a');
    record.setGame(QStringLiteral("SLUS00594"), { inputs, "12 345", { "zz-broken.png", "ch2/bad.jpg" } });
    record.setGame(QStringLiteral("SCES00001"), { QByteArray(64, '0'), "1 2", {} });
    QString problem;
    EXPECT_EQ(BatchRecord::parse(record.format(), &problem), record);
    EXPECT_TRUE(problem.isEmpty());
    saveFuzzSeed(QStringLiteral("batch_record"), QStringLiteral("two-games"), record.format());

    for (const char* damaged : { "", "{", "[]", R"({"format": 2, "games": {}})", R"({"games": {}})" }) {
        SCOPED_TRACE(damaged);
        problem.clear();
        EXPECT_EQ(BatchRecord::parse(damaged, &problem), BatchRecord());
        EXPECT_FALSE(problem.isEmpty());
    }
    // Bad games are left out one by one.
    const BatchRecord partly = BatchRecord::parse(R"({"format": 1, "games": {
        "SLUS00594": {"inputs": ")"
        + inputs + R"(", "document": "1 2"},
        "XXXX00001": {"inputs": ")"
        + inputs + R"(", "document": "1 2"},
        "SLUS00002": {"inputs": "short", "document": "1 2"},
        "SLUS00003": {"inputs": ")"
        + QByteArray(64, 'G') + R"(", "document": "1 2"},
        "SLUS00004": {"inputs": ")"
        + inputs + R"("},
        "SLUS00005": 7}})");
    EXPECT_EQ(partly.codes(), QStringList({ "SLUS00594" }));
    // A record written before skipped entries were kept: its games read as none skipped.
    ASSERT_TRUE(partly.game(QStringLiteral("SLUS00594")));
    EXPECT_EQ(*partly.game(QStringLiteral("SLUS00594")), (BatchRecordGame { inputs, "1 2", {} }));
}

TEST(BatchRecord, TheFingerprintFollowsEveryInputAndChoice)
{
    TempDir game;
    writeBytes(game.file("a.txt"), "a");
    const GameInputs inputs = readGameInputs(game.path());
    const Settings settings;
    const QByteArray first = inputsFingerprint(inputs, settings, game.path());
    EXPECT_EQ(first.size(), 64);
    EXPECT_EQ(inputsFingerprint(readGameInputs(game.path()), settings, game.path()), first);

    Settings compressed = settings;
    compressed.compression = settings.compression == 1 ? 2 : 1;
    EXPECT_NE(inputsFingerprint(inputs, compressed, game.path()), first);
    Settings otherFont = settings;
    otherFont.font.pointSize += 1;
    EXPECT_NE(inputsFingerprint(inputs, otherFont, game.path()), first);
    EXPECT_NE(inputsFingerprint(inputs, settings, game.path(), true), first); // a script chosen explicitly
    GameInputs rotated = inputs;
    rotated.entries[0].preparation.rotate = 90;
    EXPECT_NE(inputsFingerprint(rotated, settings, game.path()), first);

    // The same size, another modification time.
    struct timespec times[2] = { { 0, UTIME_OMIT }, { 1000000000, 5 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, game.file("a.txt").toUtf8().constData(), times, 0), 0);
    EXPECT_NE(inputsFingerprint(readGameInputs(game.path()), settings, game.path()), first);
    EXPECT_EQ(fileStamp(game.file("a.txt")), QByteArray("1 1000000000000000005"));
    EXPECT_TRUE(fileStamp(game.file("missing")).isEmpty());
    EXPECT_TRUE(fileStamp(game.path()).isEmpty());
}

} // namespace
