// Loading, saving and resetting the settings through the main window.
#include "gui/SpinEdit.h"
#include "tests/gui/MainFormFixture.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Tests that need a settings file must write it before makeForm, because the window reads it when
// it is shown.
class SettingsWindow : public MainFormFixture {
protected:
    QString config() const { return dataDir() + QStringLiteral("/config.dat"); }
    void writeConfig(const QByteArray& text)
    {
        QDir().mkpath(dataDir());
        writeBytes(config(), text);
    }
};

TEST_F(SettingsWindow, ShowingTheWindowLoadsTheFileShowsThePreviewAndSetsTheInitialFolders)
{
    // Several values are chosen so that the result differs from the text: compression 12 becomes
    // 9, height 50 becomes 100, the hexadecimal $FF becomes 255, and style 5 becomes bold with
    // underline. The section names must be spelled exactly as here.
    writeConfig("[Gernal]\nShowPreview=1\nCompression=12\n[Text]\nHeight=50\nColor=$FF\n"
                "[Font]\nName=Liberation Serif\nStyle=5\n[Directorys]\nPicture=/home/u/Pics/\nOutPut=/\n");
    TMainForm& window = makeForm(true);
    EXPECT_TRUE(control<QCheckBox>("PreviewCB")->isChecked());
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(control<SpinEdit>("Compression")->value(), 9);
    EXPECT_EQ(control<SpinEdit>("TextHeightSE")->value(), 100);
    EXPECT_EQ(window.currentSettings().textBackground, 255);
    EXPECT_EQ(window.currentSettings().font.name, QStringLiteral("Liberation Serif"));
    EXPECT_EQ(window.currentSettings().font.style, kFontBold | kFontUnderline);
    EXPECT_EQ(window.currentSettings().pictureDir, QStringLiteral("/home/u/Pics/"));
    // The dialog's folder loses the trailing slash that the setting keeps, but the root stays "/".
    // The text folder is not in the file, so its dialog starts with an empty one.
    EXPECT_EQ(window.openDialogState().initialDir, QStringLiteral("/home/u/Pics"));
    EXPECT_EQ(window.saveDialogState().initialDir, QStringLiteral("/"));
    EXPECT_EQ(window.openTextDialogState().initialDir, QString());
}

// A file in UTF-16 reads as no keys: the strip says so at start, and a
// later save leaves the file as it is.
TEST_F(SettingsWindow, AUtf16FileIsNamedInTheStripAtStartAndLeftAsItIs)
{
    // The length is given because the text contains zero bytes, at which the constructor would
    // otherwise stop. It is 2 bytes of byte order mark plus 6 characters of 2 bytes each.
    const QByteArray utf16("\xFF\xFE[\0T\0e\0x\0t\0]\0", 14);
    writeConfig(utf16);
    makeForm(true);
    auto* strip = control<QProgressBar>("ProgressBar");
    EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(strip->format().contains(QStringLiteral("is saved in UTF-16 and was not read")))
        << strip->format().toStdString();
    button("OptionsButton")->click();
    button("SaveBtn")->click();
    EXPECT_EQ(readBytes(config()), utf16);
}

// A font size from the file that no text page can show is fitted at start,
// with the note in the strip, as the CLI fits and notes it.
TEST_F(SettingsWindow, AHugeFontSizeIsFittedAtStartWithANote)
{
    // The size is the largest 32-bit signed integer, so it is read as a valid number and then has
    // to be reduced.
    writeConfig("[Font]\nSize=2147483647\n[Text]\nHeight=248\n");
    TMainForm& window = makeForm(true);
    auto* strip = control<QProgressBar>("ProgressBar");
    EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(strip->format().startsWith(
        QStringLiteral("Die Schriftgröße 2147483647 pt ist für Textseiten von 248 Pixel Höhe zu groß")))
        << strip->format().toStdString();
    const int fitted = window.currentSettings().font.pointSize;
    // The exact size depends on the fonts installed, so only a lower bound is checked. The note
    // must then name the very size that the settings now hold.
    EXPECT_GT(fitted, 8);
    EXPECT_TRUE(strip->format().endsWith(QStringLiteral("verwendet wird %1 pt.").arg(fitted)))
        << strip->format().toStdString();
}

TEST_F(SettingsWindow, ASaveThatCannotWriteReportsTheFileAndKeepsTheWindowValues)
{
    makeForm(true);
    control<SpinEdit>("TextHeightSE")->setValue(300);
    // Removed only after the window is up, so that loading works normally and just the save finds
    // no folder to write to.
    QDir(dataDir()).removeRecursively();
    button("OptionsButton")->click();
    button("SaveBtn")->click();
    EXPECT_EQ(
        messages(), QStringList { QStringLiteral("Quorvel GUI: In %1 kann nicht geschrieben werden.").arg(config()) });
    EXPECT_EQ(control<SpinEdit>("TextHeightSE")->value(), 300);
}

TEST_F(SettingsWindow, ResetRestoresStartValuesDeletesTheFileAndASaveWritesThemBack)
{
    writeConfig("[Gernal]\nShowPreview=1\n[Text]\nHeight=400\nAddFileName=0\n[Directorys]\nText=/t\n");
    TMainForm& window = makeForm(true);
    // Each answer is pushed right before the button that uses it. The three dialogs leave a
    // changed font and chosen file names behind, so the reset has something to undo.
    FontSpec other;
    other.name = QStringLiteral("Other");
    ScriptedAnswers::push(other);
    button("FontButton")->click();
    ScriptedAnswers::push(QStringList { "/p/a.png" });
    button("SelectFilesBtn")->click();
    ScriptedAnswers::push(QStringList { "/t/a.txt" });
    button("AddTextfileBtn")->click();
    ASSERT_EQ(window.currentSettings().font.name, QStringLiteral("Other"));
    button("ResetBtn")->click();

    EXPECT_FALSE(QFileInfo::exists(config()));
    EXPECT_FALSE(control<QCheckBox>("PreviewCB")->isChecked());
    EXPECT_TRUE(preview->isHidden());
    // Compares the settings as a whole with freshly made ones, so the start values are not
    // repeated here.
    EXPECT_EQ(window.currentSettings(), Settings {});
    for (const FileDialogState* state :
        { &window.openDialogState(), &window.openTextDialogState(), &window.saveDialogState() })
        EXPECT_EQ(state->fileName, QString());
    EXPECT_EQ(window.openTextDialogState().initialDir, QStringLiteral("/t")); // initial folders stay

    button("SaveBtn")->click();
    TempDir reference;
    // The expected file is written by saveSettings itself from start values. The comparison
    // therefore follows changes to the format, and still fails if the reset left any saved value
    // different.
    saveSettings(reference.file(QStringLiteral("config.dat")), Settings {});
    EXPECT_EQ(readBytes(config()), readBytes(reference.file(QStringLiteral("config.dat"))));
}

} // namespace
