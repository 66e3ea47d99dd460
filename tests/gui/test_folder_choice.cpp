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
    button("PictureDirBtn")->click();
    EXPECT_EQ(window.currentSettings().pictureDir, QStringLiteral("/home/u/pics"));
    EXPECT_EQ(window.openDialogState().initialDir, QStringLiteral("/home/u/pics"));
    EXPECT_EQ(window.currentSettings().textDir, QString());
    EXPECT_EQ(window.openTextDialogState().initialDir, QString());
    EXPECT_EQ(window.saveDialogState().initialDir, QString());

    ScriptedAnswers::push(QStringLiteral("/home/u/texts"));
    button("TextDirBtn")->click();
    ScriptedAnswers::push(ScriptedAnswers::Cancel {});
    button("TextDirBtn")->click();
    EXPECT_EQ(window.currentSettings().textDir, QStringLiteral("/home/u/texts"));
    EXPECT_EQ(window.openTextDialogState().initialDir, QStringLiteral("/home/u/texts"));

    ScriptedAnswers::push(QStringLiteral("/"));
    button("OutputDirBtn")->click();
    EXPECT_EQ(window.currentSettings().outputDir, QStringLiteral("/"));
    EXPECT_EQ(window.saveDialogState().initialDir, QStringLiteral("/"));
    EXPECT_EQ(window.currentSettings().pictureDir, QStringLiteral("/home/u/pics"));
}

TEST_F(FolderChoice, ButtonsAreToldApartByTheirExactNames)
{
    TMainForm& window = makeForm(true);
    QObject stranger;
    stranger.setObjectName(QStringLiteral("picturedirbtn"));
    ScriptedAnswers::push(QStringLiteral("/x"));
    window.ShowDirectoryDialog(&stranger);
    EXPECT_EQ(window.currentSettings().pictureDir, QString());
    EXPECT_EQ(window.openDialogState().initialDir, QString());
}

} // namespace
