// Loading, saving and resetting the settings through the main window.
#include "gui/SpinEdit.h"
#include "tests/gui/MainFormFixture.h"

#include <QCheckBox>
#include <QPushButton>

using namespace quorvel;
using namespace quorvel::test;

namespace {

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
    writeConfig("[Gernal]\nShowPreview=1\nCompression=12\n[Text]\nHeight=50\nColor=$FF\n"
                "[Font]\nName=Liberation Serif\nStyle=5\n[Directorys]\nPicture=/home/u/Pics/\nOutPut=/\n");
    TMainForm& window = makeForm(true);
    EXPECT_TRUE(window.PreviewCB->isChecked());
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(window.Compression->value(), 9);
    EXPECT_EQ(window.TextHeightSE->value(), 100);
    EXPECT_EQ(window.ColorDialog, 255);
    EXPECT_EQ(window.FontDialog.name, QStringLiteral("Liberation Serif"));
    EXPECT_EQ(window.FontDialog.style, kFontBold | kFontUnderline);
    EXPECT_EQ(window.PictureDir, QStringLiteral("/home/u/Pics/"));
    EXPECT_EQ(window.OpenDialog.initialDir, QStringLiteral("/home/u/Pics"));
    EXPECT_EQ(window.SaveDialog.initialDir, QStringLiteral("/"));
    EXPECT_EQ(window.OpenDialogTXT.initialDir, QString());
}

TEST_F(SettingsWindow, ASaveThatCannotWriteReportsTheFileAndKeepsTheWindowValues)
{
    TMainForm& window = makeForm(true);
    window.TextHeightSE->setValue(300);
    QDir(dataDir()).removeRecursively();
    window.OptionsButton->click();
    window.SaveBtn->click();
    EXPECT_EQ(
        messages(), QStringList { QStringLiteral("Quorvel GUI: In %1 kann nicht geschrieben werden.").arg(config()) });
    EXPECT_EQ(window.TextHeightSE->value(), 300);
}

TEST_F(SettingsWindow, ResetRestoresStartValuesDeletesTheFileAndASaveWritesThemBack)
{
    writeConfig("[Gernal]\nShowPreview=1\n[Text]\nHeight=400\nAddFileName=0\n[Directorys]\nText=/t\n");
    TMainForm& window = makeForm(true);
    window.FontDialog.name = QStringLiteral("Other");
    window.SaveDialog.fileName = QStringLiteral("/out/DOCUMENT.DAT");
    window.ResetBtnClick();

    EXPECT_FALSE(QFileInfo::exists(config()));
    EXPECT_FALSE(window.PreviewCB->isChecked());
    EXPECT_TRUE(preview->isHidden());
    EXPECT_EQ(window.currentSettings(), Settings {});
    EXPECT_EQ(window.SaveDialog.fileName, QString());
    EXPECT_EQ(window.OpenDialogTXT.initialDir, QStringLiteral("/t")); // initial folders stay

    window.SaveBtnClick();
    TempDir reference;
    saveSettings(reference.file(QStringLiteral("config.dat")), Settings {});
    EXPECT_EQ(readBytes(config()), readBytes(reference.file(QStringLiteral("config.dat"))));
}

} // namespace
