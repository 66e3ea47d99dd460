// The main window's start-up check, list handlers, game code, spin edits,
// options panel, layout and error box.
#include "gui/AnchoredPanel.h"
#include "gui/FileListBox.h"
#include "gui/SpinEdit.h"
#include "tests/gui/MainFormFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QString kMissingPacker = QStringLiteral("Fehler: folvane.exe or cygwin1.dll not found! Please reinstall!");

class MainWindow : public MainFormFixture { };

TEST_F(MainWindow, StartupChecksForBothPackerFilesAndAlwaysCreatesTheDataFolder)
{
    struct Case {
        const char* name;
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
        QDir(dataDir()).removeRecursively();
        TMainForm window(dir.path());
        EXPECT_EQ(window.quitRequested(), c.refused);
        EXPECT_EQ(messages(), c.refused ? QStringList { kMissingPacker } : QStringList {});
        EXPECT_EQ(window.DataDir, dataDir());
        EXPECT_TRUE(QFileInfo(dataDir()).isDir());
    }
}

TEST_F(MainWindow, AddingFilesAppendsThemInDialogOrderAndCancelChangesNothing)
{
    TMainForm& window = makeForm();
    ScriptedAnswers::push(QStringList { "/p/b.png", "/p/a.gif" });
    window.SelectFilesBtn->click();
    ScriptedAnswers::push(QStringList { "/t/readme.txt" });
    window.AddTextfileBtn->click();
    ScriptedAnswers::push(ScriptedAnswers::Cancel {});
    window.SelectFilesBtn->click();
    ScriptedAnswers::push(QStringList { "/p/b.png" });
    window.SelectFilesBtn->click();
    EXPECT_EQ(listEntries(), (QStringList { "/p/b.png", "/p/a.gif", "/t/readme.txt", "/p/b.png" }));
    EXPECT_EQ(window.OpenDialog.fileName, QStringLiteral("/p/b.png"));
    EXPECT_EQ(window.OpenDialogTXT.fileName, QStringLiteral("/t/readme.txt"));
}

TEST_F(MainWindow, DeleteRemovesTheSelectedEntryAndSelectsTheFirst)
{
    TMainForm& window = makeForm();
    window.FileList->addItems({ "a", "b", "c", "d" });

    window.PngBitBtn1->click(); // nothing selected: nothing goes, the first is selected
    EXPECT_EQ(listEntries(), (QStringList { "a", "b", "c", "d" }));
    EXPECT_EQ(window.FileList->currentRow(), 0);

    window.FileList->setCurrentRow(2);
    window.Delete1->trigger();
    EXPECT_EQ(listEntries(), (QStringList { "a", "b", "d" }));
    EXPECT_EQ(window.FileList->currentRow(), 0); // not the neighbour
    EXPECT_TRUE(window.FileList->item(0)->isSelected());

    window.FileList->clear();
    window.PngBitBtn1->click();
    EXPECT_TRUE(listEntries().isEmpty());
}

TEST_F(MainWindow, ContextMenuEnablesItsItemsByListState)
{
    TMainForm& window = makeForm();
    auto popup = [&] {
        window.PopupMenuPopup();
        return std::pair(window.Delete1->isEnabled(), window.ClearList1->isEnabled());
    };
    EXPECT_EQ(popup(), std::pair(false, false));
    window.FileList->addItems({ "a", "b" });
    window.FileList->clearSelection();
    EXPECT_EQ(popup(), std::pair(false, true));
    window.FileList->setCurrentRow(1);
    EXPECT_EQ(popup(), std::pair(true, true));
}

TEST_F(MainWindow, ClearListAsksAndClearsOnlyOnYes)
{
    TMainForm& window = makeForm();
    window.FileList->addItems({ "a", "b" });
    ScriptedAnswers::push(false);
    window.ClearList1->trigger();
    EXPECT_EQ(listEntries().size(), 2);
    ScriptedAnswers::push(true);
    window.ClearList1->trigger();
    EXPECT_TRUE(listEntries().isEmpty());
    EXPECT_EQ(messages(),
        (QStringList { QStringLiteral("Bestätigung: Would you really clear the list?"),
            QStringLiteral("Bestätigung: Would you really clear the list?") }));
}

TEST_F(MainWindow, GameCodeHasTwelvePrefixesAndFiveDigitPlaces)
{
    TMainForm& window = makeForm(true);
    EXPECT_EQ(window.GameCode1->count(), 12);
    EXPECT_EQ(window.GameCode1->currentText(), QStringLiteral("SCUS"));
    EXPECT_EQ(window.GameCode1->itemText(5), QStringLiteral("SLPS"));
    EXPECT_EQ(window.GameCode1->itemText(9), QStringLiteral("SLPS"));
    EXPECT_EQ(gameCodeDigits(*window.GameCode2), QStringLiteral("99999"));

    window.GameCode2->setFocus();
    window.GameCode2->clear();
    window.GameCode2->home(false);
    QTest::keyClicks(window.GameCode2, QStringLiteral("1x2-3"));
    EXPECT_EQ(gameCodeDigits(*window.GameCode2), QStringLiteral("123  "));
}

TEST_F(MainWindow, SpinEditsReadWholeNumbersAndClampOnFocusLossAndSet)
{
    TMainForm& window = makeForm(true);
    SpinEdit* compression = window.Compression;
    compression->setFocus();
    compression->lineEdit()->selectAll();
    QTest::keyClicks(compression, QStringLiteral("0"));
    EXPECT_EQ(compression->text(), QStringLiteral("0"));
    window.FileList->setFocus();
    EXPECT_EQ(compression->text(), QStringLiteral("1"));

    compression->lineEdit()->setText(QStringLiteral("-"));
    EXPECT_EQ(compression->value(), 1); // no number reads as the lower end
    QTest::keyClicks(compression, QStringLiteral("a"));
    EXPECT_EQ(compression->text(), QStringLiteral("-")); // letters are refused

    window.TextHeightSE->setValue(1000);
    EXPECT_EQ(window.TextHeightSE->value(), 480);
    window.TextHeightSE->setValue(50);
    EXPECT_EQ(window.TextHeightSE->value(), 100);
    window.TextHeightSE->stepBy(3);
    EXPECT_EQ(window.TextHeightSE->value(), 103);
    EXPECT_EQ(readSpinText(QStringLiteral("12,5"), 100), 100);
}

TEST_F(MainWindow, OptionsButtonTogglesThePanelAndTheListWidth)
{
    TMainForm& window = makeForm(true);
    const int fullWidth = window.FileList->width();
    EXPECT_TRUE(window.OptionsPanel->isHidden());
    window.OptionsButton->click();
    EXPECT_TRUE(window.OptionsPanel->isVisible());
    EXPECT_EQ(window.OptionsButton->text(), QStringLiteral("Options <<"));
    EXPECT_EQ(window.FileList->width(), fullWidth - scaled(105));
    window.OptionsButton->click();
    EXPECT_TRUE(window.OptionsPanel->isHidden());
    EXPECT_EQ(window.OptionsButton->text(), QStringLiteral("Options >>"));
    EXPECT_EQ(window.FileList->width(), fullWidth);
}

TEST_F(MainWindow, ControlsSitAtTheirDesignedPlacesAndRightAnchoredOnesFollowTheEdge)
{
    if (layoutScale() != 1.0)
        GTEST_SKIP() << "designed places are checked at 96 dpi";
    TMainForm& window = makeForm(true);
    EXPECT_EQ(window.size(), QSize(810, 541));
    EXPECT_EQ(window.CreateBtn->geometry(), QRect(715, 8, 83, 25));
    EXPECT_EQ(window.GameCode2->geometry(), QRect(339, 8, 48, 21));
    EXPECT_EQ(window.ButtomPanel->geometry(), QRect(0, 500, 810, 41));
    EXPECT_EQ(window.ProgressBar->geometry(), QRect(0, 483, 810, 17));
    EXPECT_EQ(window.Panel1->geometry(), QRect(296, 224, 185, 41));
    EXPECT_TRUE(window.SelectFilesBtn->hasFocus());
    EXPECT_EQ(window.Label1->text(), QStringLiteral("Version: 0.21"));

    window.resize(910, 641);
    EXPECT_EQ(window.CreateBtn->geometry(), QRect(815, 8, 83, 25));
    EXPECT_EQ(window.Icon->geometry(), QRect(8, 8, 32, 32));
    EXPECT_EQ(window.FileList->geometry(), QRect(0, 17, 910, 566));
}

TEST_F(MainWindow, TabOrderFollowsTheDesign)
{
    TMainForm& window = makeForm(true);
    const QList<QWidget*> expected = { window.CreateBtn, window.SelectFilesBtn, window.GameCode1, window.GameCode2,
        window.PngBitBtn1, window.AddTextfileBtn };
    for (int i = 0; i + 1 < expected.size(); ++i)
        EXPECT_EQ(expected[i]->nextInFocusChain(), expected[i + 1]) << i;
}

TEST_F(MainWindow, ErrorBoxAddsTheFinalPeriodByItsRule)
{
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
    window.PreviewCB->setChecked(true);
    window.FileList->addItems({ "/nowhere/notes.txt", "/nowhere/picture.xyz" });
    window.FileList->setFocus();
    window.FileList->setCurrentRow(0);
    QTest::keyClick(window.FileList, Qt::Key_Down);
    EXPECT_EQ(messages().join('|').toStdString(),
        "Quorvel GUI: Unbekannte Bilddateierweiterung (.xyz)"); // ")" comes before "."
    EXPECT_TRUE(window.isEnabled());
}

} // namespace
