// The three folder buttons: each sets only its own remembered folder and
// its own dialog's initial folder.
#include "tests/gui/MainFormFixture.h"

#include <QPushButton>

using namespace quorvel;
using namespace quorvel::test;

namespace {

class FolderChoice : public MainFormFixture { };

TEST_F(FolderChoice, EachButtonSetsOnlyItsOwnFolderAndDialog)
{
    TMainForm& window = makeForm(true);
    ScriptedAnswers::push(QStringLiteral("/home/u/pics"));
    window.PictureDirBtn->click();
    EXPECT_EQ(window.PictureDir, QStringLiteral("/home/u/pics"));
    EXPECT_EQ(window.OpenDialog.initialDir, QStringLiteral("/home/u/pics"));
    EXPECT_EQ(window.TextDir, QString());
    EXPECT_EQ(window.OpenDialogTXT.initialDir, QString());
    EXPECT_EQ(window.SaveDialog.initialDir, QString());

    ScriptedAnswers::push(QStringLiteral("/home/u/texts"));
    window.TextDirBtn->click();
    ScriptedAnswers::push(ScriptedAnswers::Cancel {});
    window.TextDirBtn->click();
    EXPECT_EQ(window.TextDir, QStringLiteral("/home/u/texts"));
    EXPECT_EQ(window.OpenDialogTXT.initialDir, QStringLiteral("/home/u/texts"));

    ScriptedAnswers::push(QStringLiteral("/"));
    window.OutputDirBtn->click();
    EXPECT_EQ(window.OutputDir, QStringLiteral("/"));
    EXPECT_EQ(window.SaveDialog.initialDir, QStringLiteral("/"));
    EXPECT_EQ(window.PictureDir, QStringLiteral("/home/u/pics"));
}

TEST_F(FolderChoice, ButtonsAreToldApartByTheirExactNames)
{
    TMainForm& window = makeForm(true);
    QObject stranger;
    stranger.setObjectName(QStringLiteral("picturedirbtn"));
    ScriptedAnswers::push(QStringLiteral("/x"));
    window.ShowDirectoryDialog(&stranger);
    EXPECT_EQ(window.PictureDir, QString());
    EXPECT_EQ(window.OpenDialog.initialDir, QString());
}

} // namespace
