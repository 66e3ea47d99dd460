// The main window's start-up check, list handlers, game code, spin edits,
// options panel, layout and error box.
#include "core/Colors.h"
#include "gui/AnchoredPanel.h"
#include "gui/FileFilters.h"
#include "gui/SpinEdit.h"
#include "gui/WindowPlacement.h"
#include "project/Project.h"
#include "tests/gui/MainFormFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Drives the main window through its buttons, menu actions and keys, then compares the list, the
// recorded dialog messages and the widget states with expected values. Tests on the fixture work
// with a queue of scripted dialog answers and a record of the messages shown. An answer has to be
// queued before the click that opens its dialog, and the record is cleared where a later check
// must see only new messages. The placement and panel tests at the end need no main window: they
// work on plain rectangles and on a panel of their own. Checks of designed places in widgets are
// skipped unless the layout scale is 1.
const QString kMissingPacker = QStringLiteral("Fehler: folvane.exe or cygwin1.dll not found! Please reinstall!");

class MainWindow : public MainFormFixture { };

// Each case builds its own window on a fresh program folder instead of using makeForm, because the
// check runs in the constructor and depends on the folder passed to it.
TEST_F(MainWindow, StartupChecksForBothPackerFilesAndAlwaysCreatesTheDataFolder)
{
    struct Case {
        const char* name;
        // packer and packerIsFolder are never both true, since both would claim the name
        // folvane.exe. The folder case shows that a matching name is not enough: it has to be a
        // file.
        bool packer, packerIsFolder, runtime;
        bool refused;
    };
    const Case cases[] = {
        { "both present", true, false, true, false },
        { "packer missing", false, false, true, true },
        { "runtime missing", true, false, false, true },
        { "packer is a folder", false, true, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.packer)
            writeBytes(dir.file(QStringLiteral("folvane.exe")), "x");
        if (c.packerIsFolder)
            QDir(dir.path()).mkdir(QStringLiteral("folvane.exe"));
        if (c.runtime)
            writeBytes(dir.file(QStringLiteral("cygwin1.dll")), "x");
        messages().clear();
        // The data folder is removed before every case. Without this, the folder left by the case
        // before would satisfy the isDir check below, and a refused start would no longer prove
        // that it creates the folder as well.
        QDir(dataDir()).removeRecursively();
        TMainForm window(dir.path());
        EXPECT_EQ(window.quitRequested(), c.refused);
        EXPECT_EQ(messages(), c.refused ? QStringList { kMissingPacker } : QStringList {});
        EXPECT_EQ(window.dataDir(), dataDir());
        EXPECT_TRUE(QFileInfo(dataDir()).isDir());
    }
}

// The paths need not exist: entries are taken by name. The second "/p/b.png" stays as an entry of
// its own, so the list does not merge duplicates.
TEST_F(MainWindow, AddingFilesAppendsThemInDialogOrderAndCancelChangesNothing)
{
    TMainForm& window = makeForm();
    ScriptedAnswers::push(QStringList { "/p/b.png", "/p/a.gif" });
    button("SelectFilesBtn")->click();
    ScriptedAnswers::push(QStringList { "/t/readme.txt" });
    button("AddTextfileBtn")->click();
    // A cancelled dialog uses up one answer like any other, so the next push belongs to the click
    // after it.
    ScriptedAnswers::push(ScriptedAnswers::Cancel {});
    button("SelectFilesBtn")->click();
    ScriptedAnswers::push(QStringList { "/p/b.png" });
    button("SelectFilesBtn")->click();
    EXPECT_EQ(listEntries(), (QStringList { "/p/b.png", "/p/a.gif", "/t/readme.txt", "/p/b.png" }));
    // The two dialogs keep separate states: the last picture chosen does not replace the name
    // remembered for text files.
    EXPECT_EQ(window.openDialogState().fileName, QStringLiteral("/p/b.png"));
    EXPECT_EQ(window.openTextDialogState().fileName, QStringLiteral("/t/readme.txt"));
}

// "Alle" shows archives and saved lists too; a name typed past the filters
// is added when it can be an entry and refused with its reason otherwise; a
// saved list opens as the list.
TEST_F(MainWindow, SelectFilesShowsEveryKindOfEntryAndJudgesTypedNames)
{
    const QStringList filters = selectFilesNameFilters();
    const QString all = filters.first();
    ASSERT_TRUE(all.startsWith(QStringLiteral("Alle (")));
    // Takes the patterns out of the brackets: "Alle (" is 6 characters long, and 7 less than the
    // whole length also drops the closing ")". "Alle (*.a *.b)" has 14 characters, so mid(6, 7)
    // gives "*.a *.b", which is split at the space.
    const QStringList patterns = all.mid(6, all.size() - 7).split(QLatin1Char(' '));
    // QDir::match ignores case, so "scan.PNG" and a lower-case pattern fit each other.
    for (const char* name : { "comic.cbz", "book.7z", "list.quorvel", "scan.PNG", "manual.pdf", "DOCUMENT.DAT" })
        EXPECT_TRUE(QDir::match(patterns, QLatin1String(name))) << name;
    EXPECT_FALSE(QDir::match(patterns, QStringLiteral("notes.doc")));
    EXPECT_EQ(filters.last(), QStringLiteral("Quorvel-Listen (*.quorvel)"));

    makeForm();
    TempDir dir;
    const QString comic = dir.file(QStringLiteral("comic.cbz"));
    const QString notes = dir.file(QStringLiteral("notes.doc"));
    const QString text = dir.file(QStringLiteral("readme.txt"));
    for (const QString& path : { comic, notes, text })
        writeBytes(path, "x");
    ScriptedAnswers::push(QStringList { comic, notes });
    button("SelectFilesBtn")->click();
    // The text file button takes the archive too: a chosen name is judged by the list's rules, not
    // by the button it came through. The archive is therefore listed a second time, after the
    // text.
    ScriptedAnswers::push(QStringList { text, comic });
    button("AddTextfileBtn")->click();
    EXPECT_EQ(listEntries(), (QStringList { comic, text, comic }));
    EXPECT_EQ(messages(), QStringList { "Fehler: " + notes + ": Unbekannte Bilddateierweiterung (.doc)" });

    // A saved list chosen there opens as the list (after the question about
    // the changed one); a file chosen with it joins it.
    Project project;
    // The saved list holds only the text file, so the result below can tell a replaced list from
    // an extended one: the three entries from before must be gone, and the archive chosen
    // alongside must follow the text.
    project.entries = projectEntries(entriesFromPaths({ text }));
    const QString saved = dir.file(QStringLiteral("saved.quorvel"));
    writeProject(saved, project);
    messages().clear();
    // Two answers are queued for one click and are used in order: first the file dialog's, then
    // the one to the question about saving. The question comes because the additions above changed
    // the list.
    ScriptedAnswers::push(QStringList { saved, comic });
    ScriptedAnswers::push(false); // do not save the changed list
    button("SelectFilesBtn")->click();
    EXPECT_EQ(listEntries(), (QStringList { text, comic }));
    EXPECT_EQ(messages(), QStringList { QStringLiteral("Bestätigung: Die Änderungen an der Liste speichern?") });
}

// Adding selects nothing, so "Delete Selected" right after it deletes
// nothing but selects the first entry; a delete is undone.
TEST_F(MainWindow, AddedEntriesAreNotSelectedAndDeleteWithoutSelectionDeletesNothing)
{
    TMainForm& window = makeForm(true);
    ScriptedAnswers::push(QStringList { "/p/a.png", "/p/b.png" });
    button("SelectFilesBtn")->click();
    window.addFiles({ "/p/c.png" });
    // Row 0 means before the first entry, so "d" goes to the top, while addFiles appends at the
    // end.
    window.dropUrls({ QUrl::fromLocalFile("/p/d.png") }, 0);
    EXPECT_EQ(listEntries(), (QStringList { "/p/d.png", "/p/a.png", "/p/b.png", "/p/c.png" }));
    EXPECT_TRUE(fileList()->selectedItems().isEmpty());

    // The first click only selects row 0. The second one finds that selection and deletes
    // "/p/d.png", which Undo then puts back in its old place at the top.
    button("PngBitBtn1")->click();
    EXPECT_EQ(listEntries().size(), 4);
    ASSERT_EQ(fileList()->selectedItems().size(), 1);
    EXPECT_TRUE(fileList()->item(0)->isSelected());

    button("PngBitBtn1")->click();
    EXPECT_EQ(listEntries(), (QStringList { "/p/a.png", "/p/b.png", "/p/c.png" }));
    control<QAction>("Undo")->trigger();
    EXPECT_EQ(listEntries(), (QStringList { "/p/d.png", "/p/a.png", "/p/b.png", "/p/c.png" }));
}

// The command line's files: pictures by the format table and ".txt" files
// join the list with full paths; anything else is refused, all in one
// dialog, and a long refusal names ten files and counts the rest.
TEST_F(MainWindow, CommandLineFilesFollowTheListRules)
{
    makeForm();
    QStringList many;
    QStringList manyShown;
    // Twelve refusals are two more than a message names: files 0 to 9 get a line each, and 10 and
    // 11 appear only in "... und 2 weitere".
    for (int i = 0; i < 12; ++i) {
        many << QStringLiteral("/x/%1.doc").arg(i);
        if (i < 10)
            manyShown << many.last() + QStringLiteral(": Unbekannte Bilddateierweiterung (.doc)");
    }
    struct Case {
        QStringList given;
        QStringList listed;
        QString message; // empty: no dialog
    };
    const QString cwd = QDir::currentPath();
    // The cases in turn: extensions match in either case and the name keeps its spelling; a
    // relative name is completed with the current folder; a refused file does not hold back the
    // good one beside it, and a name without an extension is reported as "(.)"; with nothing
    // acceptable the list stays empty.
    const Case cases[] = {
        { { "/p/a.PNG", "/p/b.wmf", "/t/r.TXT", "/p/c.jpeg" }, { "/p/a.PNG", "/p/b.wmf", "/t/r.TXT", "/p/c.jpeg" },
            {} },
        { { "rel.gif" }, { cwd + "/rel.gif" }, {} },
        { { "/p/a.png", "/p/notes.doc", "/p/noext" }, { "/p/a.png" },
            "Fehler: /p/notes.doc: Unbekannte Bilddateierweiterung (.doc)\n"
            "/p/noext: Unbekannte Bilddateierweiterung (.)" },
        { many, {}, "Fehler: " + manyShown.join('\n') + "\n... und 2 weitere" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.join(' ').toStdString());
        // Emptied directly on the widget, which asks no question, so the message record holds only
        // what addFiles reports.
        fileList()->clear();
        messages().clear();
        form->addFiles(c.given);
        EXPECT_EQ(listEntries(), c.listed);
        EXPECT_EQ(messages(), c.message.isEmpty() ? QStringList {} : QStringList { c.message });
    }
}

TEST_F(MainWindow, DeleteRemovesTheSelectedEntryAndSelectsTheFirst)
{
    makeForm();
    fileList()->addItems({ "a", "b", "c", "d" });

    button("PngBitBtn1")->click(); // nothing selected: nothing goes, the first is selected
    EXPECT_EQ(listEntries(), (QStringList { "a", "b", "c", "d" }));
    EXPECT_EQ(fileList()->currentRow(), 0);

    // Making row 2 current also selects it, so "c" is the entry to go. This time the menu action
    // is used, which must act as the button does.
    fileList()->setCurrentRow(2);
    control<QAction>("Delete1")->trigger();
    EXPECT_EQ(listEntries(), (QStringList { "a", "b", "d" }));
    EXPECT_EQ(fileList()->currentRow(), 0); // not the neighbour
    EXPECT_TRUE(fileList()->item(0)->isSelected());

    // With an empty list there is no first entry to select, and the click must still pass without
    // effect.
    fileList()->clear();
    button("PngBitBtn1")->click();
    EXPECT_TRUE(listEntries().isEmpty());
}

TEST_F(MainWindow, ContextMenuEnablesItsItemsByListState)
{
    TMainForm& window = makeForm();
    // Runs the popup handler before reading the two actions, so each pair describes the list as it
    // is at that call. The first value is for deleting, which needs a selection; the second is for
    // clearing, which needs only entries.
    auto popup = [&] {
        window.PopupMenuPopup();
        return std::pair(control<QAction>("Delete1")->isEnabled(), control<QAction>("ClearList1")->isEnabled());
    };
    EXPECT_EQ(popup(), std::pair(false, false));
    fileList()->addItems({ "a", "b" });
    fileList()->clearSelection();
    EXPECT_EQ(popup(), std::pair(false, true));
    fileList()->setCurrentRow(1);
    EXPECT_EQ(popup(), std::pair(true, true));
}

TEST_F(MainWindow, EveryButtonAndOptionExplainsItselfInATooltip)
{
    makeForm();
    QList<QWidget*> controls;
    for (QAbstractButton* button : form->findChildren<QAbstractButton*>())
        controls << button;
    for (QWidget* edit : form->findChildren<QComboBox*>())
        controls << edit;
    // findChildren also returns the edit fields inside combo boxes and spin edits. These are left
    // out because the outer control carries the tooltip and is collected separately.
    for (QWidget* edit : form->findChildren<QLineEdit*>()) {
        if (!qobject_cast<QComboBox*>(edit->parentWidget()) && !qobject_cast<SpinEdit*>(edit->parentWidget()))
            controls << edit;
    }
    for (QWidget* spin : form->findChildren<SpinEdit*>())
        controls << spin;
    // Guards the loop below, which would pass without checking anything if the search found no
    // controls.
    ASSERT_GE(controls.size(), 16);
    for (const QWidget* control : controls)
        EXPECT_FALSE(control->toolTip().isEmpty()) << control->objectName().toStdString();
}

// Each trigger asks again and uses one answer, so the question is recorded twice, for the refusal
// as well as for the consent.
TEST_F(MainWindow, ClearListAsksAndClearsOnlyOnYes)
{
    makeForm();
    fileList()->addItems({ "a", "b" });
    ScriptedAnswers::push(false);
    control<QAction>("ClearList1")->trigger();
    EXPECT_EQ(listEntries().size(), 2);
    ScriptedAnswers::push(true);
    control<QAction>("ClearList1")->trigger();
    EXPECT_TRUE(listEntries().isEmpty());
    EXPECT_EQ(messages(),
        (QStringList { QStringLiteral("Bestätigung: Would you really clear the list?"),
            QStringLiteral("Bestätigung: Would you really clear the list?") }));
}

TEST_F(MainWindow, GameCodeHasTwelvePrefixesAndFiveDigitPlaces)
{
    makeForm(true);
    const QComboBox* prefix = control<QComboBox>("GameCode1");
    QLineEdit* digits = control<QLineEdit>("GameCode2");
    EXPECT_EQ(prefix->count(), 12);
    EXPECT_EQ(prefix->currentText(), QStringLiteral("SCUS"));
    // "SLPS" stands at rows 5 and 9, so the text alone does not tell which row is chosen, and a
    // search by text finds row 5 first.
    EXPECT_EQ(prefix->itemText(5), QStringLiteral("SLPS"));
    EXPECT_EQ(prefix->itemText(9), QStringLiteral("SLPS"));
    EXPECT_EQ(gameCodeDigits(*digits), QStringLiteral("99999"));

    digits->setFocus();
    digits->clear();
    // The cursor goes to the first place so that typing fills the places from the left. Of "1x2-3"
    // the "x" and "-" are refused, and the two places left over read as spaces, giving "123  ".
    digits->home(false);
    QTest::keyClicks(digits, QStringLiteral("1x2-3"));
    EXPECT_EQ(gameCodeDigits(*digits), QStringLiteral("123  "));
}

TEST_F(MainWindow, SpinEditsReadWholeNumbersAndClampOnFocusLossAndSet)
{
    makeForm(true);
    SpinEdit* compression = control<SpinEdit>("Compression");
    compression->setFocus();
    // The old number is selected so that the typed "0" replaces it instead of being added to its
    // digits.
    compression->lineEdit()->selectAll();
    QTest::keyClicks(compression, QStringLiteral("0"));
    EXPECT_EQ(compression->text(), QStringLiteral("0"));
    // Leaving the field is what corrects it: "0" may stand while the user is typing and becomes
    // the lower end, 1, once the focus goes to the list.
    fileList()->setFocus();
    EXPECT_EQ(compression->text(), QStringLiteral("1"));

    compression->lineEdit()->setText(QStringLiteral("-"));
    EXPECT_EQ(compression->value(), 1); // no number reads as the lower end
    QTest::keyClicks(compression, QStringLiteral("a"));
    EXPECT_EQ(compression->text(), QStringLiteral("-")); // letters are refused

    // This edit ranges from 100 to 480. A value set by code is limited at once, without a change
    // of focus: 1000 becomes 480 and 50 becomes 100, from where three steps lead to 103.
    SpinEdit* height = control<SpinEdit>("TextHeightSE");
    height->setValue(1000);
    EXPECT_EQ(height->value(), 480);
    height->setValue(50);
    EXPECT_EQ(height->value(), 100);
    height->stepBy(3);
    EXPECT_EQ(height->value(), 103);
    // A decimal comma makes the text no whole number, so the lower end passed in is returned
    // rather than 12.
    EXPECT_EQ(readSpinText(QStringLiteral("12,5"), 100), 100);
}

TEST_F(MainWindow, OptionsButtonTogglesThePanelAndTheListWidth)
{
    makeForm(true);
    // Measured while the panel is closed. Opening it must take 105 design pixels, converted to the
    // screen's scale, from the list, and closing it must give back exactly this width.
    const int fullWidth = fileList()->width();
    const QWidget* panel = control<QWidget>("OptionsPanel");
    QPushButton* toggle = button("OptionsButton");
    EXPECT_TRUE(panel->isHidden());
    toggle->click();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(toggle->text(), QStringLiteral("Options <<"));
    EXPECT_EQ(fileList()->width(), fullWidth - scaled(105));
    toggle->click();
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(toggle->text(), QStringLiteral("Options >>"));
    EXPECT_EQ(fileList()->width(), fullWidth);
}

TEST_F(MainWindow, ControlsSitAtTheirDesignedPlacesAndRightAnchoredOnesFollowTheEdge)
{
    if (layoutScale() != 1.0)
        GTEST_SKIP() << "designed places are checked at 96 dpi";
    TMainForm& window = makeForm(true);
    // The offscreen screen is 800 pixels wide: the window starts fitted to it.
    window.resize(810, 541);
    EXPECT_EQ(window.size(), QSize(810, 541));
    // The button ends at 715 + 83 = 798, 12 pixels before the edge. After the window grows by 100
    // it must stand at 815, with the same gap, while the icon on the left stays in place.
    EXPECT_EQ(button("CreateBtn")->geometry(), QRect(715, 8, 83, 25));
    EXPECT_EQ(control<QLineEdit>("GameCode2")->geometry(), QRect(339, 8, 48, 21));
    EXPECT_EQ(control<QWidget>("ButtomPanel")->geometry(), QRect(0, 500, 810, 41));
    // The strip and the bottom panel are stacked without a gap: 483 + 17 = 500, and 500 + 41 =
    // 541, the window's height.
    EXPECT_EQ(control<QProgressBar>("ProgressBar")->geometry(), QRect(0, 483, 810, 17));
    EXPECT_EQ(control<QLabel>("Panel1")->geometry(), QRect(296, 224, 185, 41));
    EXPECT_TRUE(button("SelectFilesBtn")->hasFocus());
    EXPECT_EQ(control<QLabel>("Label1")->text(), QStringLiteral("Version: 0.21"));

    window.resize(910, 641);
    EXPECT_EQ(button("CreateBtn")->geometry(), QRect(815, 8, 83, 25));
    EXPECT_EQ(control<QLabel>("Icon")->geometry(), QRect(8, 8, 32, 32));
    // The list takes all the height that is left: 641 less 17 above it, 17 for the strip and 41
    // for the bottom panel is 566.
    EXPECT_EQ(fileList()->geometry(), QRect(0, 17, 910, 566));
}

TEST_F(MainWindow, TabOrderFollowsTheDesign)
{
    makeForm(true);
    const QList<QWidget*> expected = { button("CreateBtn"), button("SelectFilesBtn"), control<QComboBox>("GameCode1"),
        control<QLineEdit>("GameCode2"), button("PngBitBtn1"), button("AddTextfileBtn") };
    // Compares direct neighbours in Qt's focus chain, so a widget put between two of these fails
    // the test. The chain is a ring, and the loop stops before the last entry, whose successor is
    // not part of the expectation.
    for (int i = 0; i + 1 < expected.size(); ++i)
        EXPECT_EQ(expected[i]->nextInFocusChain(), expected[i + 1]) << i;
}

TEST_F(MainWindow, ErrorBoxAddsTheFinalPeriodByItsRule)
{
    // The results follow the order of character codes: a text ending in "!" (33), ")" (41) or "."
    // (46) stays as it is, while ":" (58) and letters come after the period and get one. An empty
    // text stays empty.
    const std::pair<const char*, const char*> cases[] = {
        { "Datei fehlt", "Datei fehlt." },
        { "Fertig.", "Fertig." },
        { "Achtung!", "Achtung!" },
        { "(x)", "(x)" },
        { "Pfad:", "Pfad:." },
        { "", "" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(dialogs::withFinalPeriod(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST_F(MainWindow, AnExceptionFromAHandlerGoesToTheErrorBoxAndTheWindowGoesOn)
{
    TMainForm& window = makeForm(true);
    control<QCheckBox>("PreviewCB")->setChecked(true);
    // Put into the widget directly, because addFiles would refuse the ".xyz" name and the preview
    // would never meet it.
    fileList()->addItems({ "/nowhere/notes.txt", "/nowhere/picture.xyz" });
    fileList()->setFocus();
    fileList()->setCurrentRow(0);
    // Moving down makes the ".xyz" entry current, and its preview throws. The comparison covers
    // all messages joined, so it also proves that the text file in row 0 reported nothing.
    QTest::keyClick(fileList(), Qt::Key_Down);
    EXPECT_EQ(messages().join('|').toStdString(),
        "Quorvel GUI: Unbekannte Bilddateierweiterung (.xyz)"); // ")" comes before "."
    EXPECT_TRUE(window.isEnabled());
}

TEST(WindowPlacement, TheFrameStaysOnTheAvailableAreaAndTheMinimumGivesWay)
{
    const QSize designed(810, 541);
    // Margins are given as left, top, right, bottom, so the frame adds 2 to the width and 25 to
    // the height: a client area of 810 x 541 has a frame of 812 x 566.
    const QMargins frame(1, 24, 1, 1);
    struct Case {
        const char* name;
        QRect wanted; // frame rectangle
        QRect available;
        QPoint framePos;
        QSize client;
        QSize minimum;
    };
    // A frame that fits is only shifted: off the right and bottom it goes to 1280 - 812 = 468 and
    // 1024 - 566 = 458. One larger than the screen starts at the corner and shrinks to 640 - 2 =
    // 638 by 512 - 25 = 487, and the minimum shrinks with it, as it could not be met otherwise. On
    // the second screen the corner is that screen's own, (1280, 30), not (0, 0).
    const Case cases[] = {
        { "fits", { 100, 100, 812, 566 }, { 0, 0, 1280, 1024 }, { 100, 100 }, { 810, 541 }, designed },
        { "off the right and bottom", { 900, 700, 812, 566 }, { 0, 0, 1280, 1024 }, { 468, 458 }, { 810, 541 },
            designed },
        { "title bar above the top", { -50, -20, 812, 566 }, { 0, 0, 1280, 1024 }, { 0, 0 }, { 810, 541 }, designed },
        { "screen smaller than the window", { -300, -250, 1622, 1107 }, { 0, 0, 640, 512 }, { 0, 0 }, { 638, 487 },
            { 638, 487 } },
        { "panel at the top of a second screen", { 1200, 0, 812, 566 }, { 1280, 30, 1024, 738 }, { 1280, 30 },
            { 810, 541 }, designed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowPlacement placed = placeOnScreen(c.wanted, frame, c.available);
        EXPECT_EQ(placed.framePos, c.framePos);
        EXPECT_EQ(placed.clientSize, c.client);
        EXPECT_TRUE(c.available.contains(QRect(placed.framePos, placed.clientSize.grownBy(frame))));
        EXPECT_EQ(minimumClientSize(designed, frame, c.available), c.minimum);
    }
    // Centring uses the frame, not the client area: (1280 - 812) / 2 = 234 and (1024 - 566) / 2 =
    // 229.
    EXPECT_EQ(centredFrame({ 810, 541 }, frame, { 0, 0, 1280, 1024 }), QRect(234, 229, 812, 566));
}

TEST(AnchoredPanel, ALeftChildGivesWayToARightAnchoredOneOnlyWhileCoveredAndNeverShowsWhatItsOwnerHid)
{
    if (layoutScale() != 1.0)
        GTEST_SKIP() << "designed places are checked at 96 dpi";
    AnchoredPanel panel(400);
    QLabel info(QStringLiteral("Version: 0.21"), &panel);
    QLabel hiddenByOwner(QStringLiteral("hidden"), &panel);
    QPushButton control(QStringLiteral("Create"), &panel);
    panel.place(&info, QRect(8, 8, 100, 20));
    panel.place(&hiddenByOwner, QRect(8, 30, 100, 20));
    // The last argument anchors the button to the right edge: its place is given for the width of
    // 400 and moves with every change from it.
    panel.place(&control, QRect(200, 8, 100, 20), true);
    hiddenByOwner.hide();
    panel.resize(400, 60);
    panel.show();
    EXPECT_TRUE(info.isVisible());

    // At 308 the button moves 92 to the left, from 200 to 108, and the label covers columns 8 to
    // 107, so they only touch. One pixel less puts the button on column 107, and the label has to
    // go.
    panel.resize(308, 60); // the button now starts right after the label's last column
    EXPECT_EQ(control.x(), 108);
    EXPECT_TRUE(info.isVisible()) << "side by side is not covering";
    panel.resize(307, 60);
    EXPECT_FALSE(info.isVisible());
    EXPECT_TRUE(control.isVisible());
    EXPECT_EQ(info.geometry(), QRect(8, 8, 100, 20)) << "a hidden child keeps its place";

    panel.resize(400, 60);
    EXPECT_TRUE(info.isVisible());
    // Widening brings back only what the panel itself had hidden; a child hidden by its owner must
    // not appear with it.
    EXPECT_TRUE(hiddenByOwner.isHidden());
}

TEST_F(MainWindow, TheWindowStartsWholeOnAScreenSmallerThanItsDesignAndKeepsAMinimum)
{
    if (layoutScale() != 1.0)
        GTEST_SKIP() << "designed sizes are checked at 96 dpi";
    TMainForm& window = makeForm(true);
    const QRect available = window.screen()->availableGeometry();
    // The precondition of this test: on a screen wide enough for the design, the checks below
    // would say nothing about fitting.
    ASSERT_LT(available.width(), 810) << "the offscreen screen is narrower than the window's design";
    EXPECT_TRUE(available.contains(window.frameGeometry()));
    const int frameWidth = window.frameGeometry().width() - window.width();
    // Only the width gives way: it is the available width less the frame's two sides, while the
    // height keeps the designed 541.
    EXPECT_EQ(window.minimumSize(), QSize(available.width() - frameWidth, 541));
    QPushButton* create = button("CreateBtn");
    // The button's right edge is converted to window coordinates, because its own position is
    // relative to its parent. It must still lie inside the narrowed window.
    EXPECT_LE(create->mapTo(&window, QPoint(create->width(), 0)).x(), window.width());
    // Qt raises a requested size to the minimum, so asking for 300 x 200 shows that the minimum is
    // really in force.
    window.resize(300, 200);
    EXPECT_EQ(window.size(), window.minimumSize());
}

TEST_F(MainWindow, TheCreditLineIsDrawnInTheHotLightColourAndGreyedWhileTheWindowIsDisabled)
{
    makeForm(true);
    auto* credit = control<QLabel>("InfoL");
    const QColor hotLight = colorFromRef(kColorHotLight);
    // Draws the label into an image and counts the pixels of exactly this colour. Blended pixels
    // at the edges of letters do not count, so the test asks for more than half the width rather
    // than an exact number.
    const auto hotPixels = [&] {
        const QImage drawn = credit->grab().toImage();
        int count = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                count += drawn.pixelColor(x, y) == hotLight;
        return count;
    };
    EXPECT_GT(hotPixels(), credit->width() / 2) << "the underline and the letters are in the hot-light colour";
    EXPECT_TRUE(credit->font().underline());

    // Disabling the window disables its children too, so the label has to change without being
    // addressed itself, and change back afterwards.
    form->setEnabled(false); // as during a build
    EXPECT_EQ(hotPixels(), 0);
    EXPECT_FALSE(credit->font().underline());
    form->setEnabled(true);
    EXPECT_GT(hotPixels(), credit->width() / 2);
    EXPECT_TRUE(credit->font().underline());
}

// With no browser or launcher (as on the offscreen platform) the guide does
// not open: the strip says so and where the guide is; F1 does the same.
TEST_F(MainWindow, TheGuideThatCannotBeOpenedIsNamedInTheStrip)
{
    makeForm(true);
    auto* strip = control<QProgressBar>("ProgressBar");
    QTest::keyClick(form.get(), Qt::Key_F1);
    EXPECT_TRUE(strip->isVisible());
    // The message is checked at both ends only, since the folder in between depends on where the
    // program is.
    EXPECT_TRUE(strip->format().startsWith(
        QStringLiteral("Kein Programm zum Anzeigen des Handbuchs gefunden; das Handbuch ist ")))
        << strip->format().toStdString();
    EXPECT_TRUE(strip->format().endsWith(QStringLiteral("quorvel-guide.html")));
}

} // namespace
