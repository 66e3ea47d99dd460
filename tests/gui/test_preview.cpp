// The preview window: its drawn sizes, and which list selections load a
// picture into it.
#include "gui/PreviewGeometry.h"
#include "tests/gui/MainFormFixture.h"
#include "tests/support/EncodedPictures.h"

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// The longer side is scaled to 480 and the other follows in proportion with its fraction cut off:
// 7 x 3 gives 3 * 480 / 7 = 205.7, so 205, and 10 x 1000 gives 4.8, so 4. Small pictures are
// enlarged by the same rule, as 32 x 16 shows.
TEST(PreviewGeometry, StretchesProportionallyAndTruncates)
{
    const std::pair<QSize, QSize> cases[] = {
        { { 100, 50 }, { 480, 240 } },
        { { 7, 3 }, { 480, 205 } },
        { { 3, 7 }, { 205, 480 } },
        { { 300, 300 }, { 480, 480 } },
        { { 32, 16 }, { 480, 240 } },
        { { 2000, 1000 }, { 480, 240 } },
        { { 10, 1000 }, { 4, 480 } },
        { { 1000, 10 }, { 480, 4 } },
    };
    for (const auto& [picture, drawn] : cases)
        EXPECT_EQ(previewDrawnSize(picture, { 480, 480 }), drawn) << picture.width() << "x" << picture.height();
}

// Gives the tests real picture files in a temporary folder, real clicks on the list and the size
// of what the preview holds. The folder is a member, so the files last as long as the test that
// uses them.
class PreviewWindow : public MainFormFixture {
protected:
    // Saving under a name used before replaces the file, which is how tests change a picture
    // behind an entry already in the list. EXPECT_TRUE is used because gtest's ASSERT macros
    // cannot stand in a function that returns a value.
    QString picture(const QString& name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::green);
        const QString path = files.file(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // Sends the click to the viewport, since visualItemRect gives its coordinates relative to that
    // and not to the list widget. The row must already be in the list.
    void click(int row)
    {
        QListWidget* list = fileList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
    // The picture's own size, before it is fitted to the window; drawnRect() tells the size on
    // screen. A 100 x 50 picture gives 100 x 50 here but is drawn at 480 x 240.
    QSize shown() const { return preview->shownPicture().picture().size(); }

    TempDir files;
};

TEST_F(PreviewWindow, IsAFixedAlwaysOnTopToolWindowFirstPlacedAt662x154AsFarAsTheScreenAllows)
{
    makeForm(true);
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("Preview"));
    EXPECT_TRUE(preview->windowFlags() & Qt::WindowStaysOnTopHint);
    // Window types share bits in Qt, so a plain test for Qt::Tool would also succeed for other
    // kinds of window. Masking out the type and comparing it whole avoids that.
    EXPECT_EQ(preview->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(preview->windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_TRUE(preview->isHidden());
    control<QCheckBox>("PreviewCB")->setChecked(true);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->pictureArea(), QSize(480, 480));
    // The offscreen screen is smaller than 662 + 480 wide: the window moves
    // left and up just enough to stand whole on it.
    const QRect available = preview->screen()->availableGeometry();
    const QRect frame = preview->frameGeometry();
    EXPECT_TRUE(available.contains(frame));
    // QRect::right() is left + width - 1, hence the + 1. On a screen 800 wide starting at 0, a
    // frame 480 wide would get min(662, 799 + 1 - 480) = 320.
    EXPECT_EQ(preview->pos(),
        QPoint(std::min(662, available.right() + 1 - frame.width()),
            std::min(154, available.bottom() + 1 - frame.height())));

    // Where the user leaves it stays, and a place off the screen comes back.
    preview->move(available.topLeft() + QPoint(10, 20));
    // Unticking hides the window and ticking shows it again, which is when its place is checked
    // anew.
    control<QCheckBox>("PreviewCB")->setChecked(false);
    control<QCheckBox>("PreviewCB")->setChecked(true);
    EXPECT_EQ(preview->pos(), available.topLeft() + QPoint(10, 20));
    // Puts the window's top left corner on the last pixel of the screen, so nearly all of it is
    // outside. After the next showing only its being wholly inside is required, not an exact
    // place.
    preview->move(available.bottomRight());
    control<QCheckBox>("PreviewCB")->setChecked(false);
    control<QCheckBox>("PreviewCB")->setChecked(true);
    EXPECT_TRUE(available.contains(preview->frameGeometry()));
}

TEST_F(PreviewWindow, UserSelectionsShowEachEntryAndABrokenOneShowsNothing)
{
    const QString broken = files.file(QStringLiteral("broken.png"));
    writeBytes(broken, "not a png at all");
    writeBytes(files.file("README.Txt"), "Read me first.\n");
    makeForm(true);
    fileList()->addItems(
        { picture("wide.png", { 100, 50 }), files.file("README.Txt"), broken, picture("tall.png", { 3, 7 }) });
    // Ticked before the first click, because selections load nothing while the box is unticked.
    control<QCheckBox>("PreviewCB")->setChecked(true);

    click(0);
    EXPECT_EQ(shown(), QSize(100, 50));
    // 100 x 50 is scaled by 4.8 to 480 x 240 and drawn from the top left corner, not centred in
    // the 480 x 480 area.
    EXPECT_EQ(preview->shownPicture().drawnRect(), QRect(0, 0, 480, 240));

    fileList()->setFocus();
    QTest::keyClick(fileList(), Qt::Key_Down); // the text entry: its first page
    EXPECT_EQ(shown(), QSize(480, 248));
    EXPECT_TRUE(messages().isEmpty());

    QTest::keyClick(fileList(), Qt::Key_Down); // the broken picture: nothing, never the page before
    EXPECT_TRUE(preview->shownPicture().picture().isNull());
    // The text entry left no message, so the single one here comes from the broken picture. The
    // assertion must stop the test on an empty list, since first() needs an element.
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().first().startsWith(QStringLiteral("Quorvel GUI: PNG"))) << messages().first().toStdString();

    // A failed entry must not block the next one: moving on loads the tall picture as usual.
    QTest::keyClick(fileList(), Qt::Key_Down);
    EXPECT_EQ(shown(), QSize(3, 7));
    EXPECT_EQ(preview->shownPicture().drawnRect(), QRect(0, 0, 205, 480));
}

TEST_F(PreviewWindow, ShowsAPhonePhotoUpright)
{
    // Stored 64 x 32 with the left half red; orientation 6 puts that half on top.
    QImage sideways(64, 32, QImage::Format_RGB32);
    // All blue first; the loops then paint columns 0 to 31 red, which is the left half.
    sideways.fill(Qt::blue);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x)
            sideways.setPixel(x, y, qRgb(255, 0, 0));
    }
    const QString path = files.file(QStringLiteral("phone.jpg"));
    ASSERT_TRUE(sideways.save(path, "JPEG", 95));
    // The orientation is put into the finished JPEG's bytes, since the image was saved without
    // being turned. The loader has to turn it, which is why 64 x 32 is expected as 32 x 64.
    writeBytes(path, withExifOrientation(readBytes(path), 6));
    makeForm(true);
    fileList()->addItems({ path });
    control<QCheckBox>("PreviewCB")->setChecked(true);

    click(0);
    EXPECT_EQ(shown(), QSize(32, 64));
    EXPECT_EQ(preview->shownPicture().drawnRect(), QRect(0, 0, 240, 480));
    const QImage drawn = preview->shownPicture().picture().render({ 240, 480 });
    // Both points lie on the middle column, one in the upper half (rows 0 to 239) and one in the
    // lower. The thresholds leave room for the colour changes of JPEG compression.
    EXPECT_GT(qRed(drawn.pixel(120, 100)), 200);
    EXPECT_GT(qBlue(drawn.pixel(120, 380)), 200);
}

TEST_F(PreviewWindow, TheFileIsReadAnewAndADeleteShowsTheEntryNowSelected)
{
    const QString path = picture("a.png", { 100, 50 });
    makeForm(true);
    fileList()->addItems({ path, picture("b.png", { 10, 10 }) });
    control<QCheckBox>("PreviewCB")->setChecked(true);
    click(0);
    // Same path, new content: the entry is already selected, so the second click must read the
    // file again to give 50 x 100.
    picture("a.png", { 50, 100 });
    click(0);
    EXPECT_EQ(shown(), QSize(50, 100));

    // Changed once more before the deletion. Showing 20 x 20 afterwards proves that the newly
    // selected entry is read from disk and not taken from what was shown earlier.
    picture("a.png", { 20, 20 });
    fileList()->setCurrentRow(1);
    button("PngBitBtn1")->click(); // deletes b.png and selects a.png, which is shown
    EXPECT_EQ(shown(), QSize(20, 20));
}

// After every change of the selected entry, its preparation, the selection
// or the list, the preview shows the selected entry as it is now; with none
// selected, black.
TEST_F(PreviewWindow, FollowsEveryChangeOfTheSelectedEntryAndTheList)
{
    makeForm(true);
    form->addFiles({ picture("wide.png", { 100, 50 }), picture("small.png", { 10, 10 }) });
    QCheckBox* box = control<QCheckBox>("PreviewCB");
    box->setChecked(true);
    EXPECT_TRUE(preview->shownPicture().picture().isNull()); // nothing selected: black

    click(0);
    EXPECT_EQ(shown(), QSize(100, 50));
    // The steps build on each other, so their order matters. The turn is undone, redone and turned
    // back to 100 x 50; the crop then leaves 30 x 20, the next turn makes it 20 x 30, and the
    // reset returns to the full picture.
    const struct {
        const char* action;
        QSize shown;
    } steps[] = {
        { "RotateRight", { 50, 100 } },
        { "Undo", { 100, 50 } },
        { "Redo", { 50, 100 } },
        { "RotateLeft", { 100, 50 } },
        { "Crop", { 30, 20 } },
        { "RotateRight", { 20, 30 } }, // the crop turns with the picture
        { "ResetPreparation", { 100, 50 } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.action);
        // The action is a plain char pointer, so it is wrapped to compare the characters and not
        // the addresses. The crop rectangle must be waiting before the action is triggered, and
        // only this step takes one.
        if (QLatin1String(step.action) == QLatin1String("Crop"))
            ScriptedAnswers::push(QRect(10, 5, 30, 20));
        control<QAction>(step.action)->trigger();
        EXPECT_EQ(shown(), step.shown);
    }
    picture("wide.png", { 60, 40 }); // read again: the entry changed
    control<QAction>("Straighten")->trigger();
    EXPECT_EQ(shown(), QSize(60, 40));

    // Ticked again while an entry is selected: that entry, not black.
    box->setChecked(false);
    // The row changes while the box is unticked, so 10 x 10 can only appear through the ticking
    // that follows.
    fileList()->setCurrentRow(1);
    box->setChecked(true);
    EXPECT_EQ(shown(), QSize(10, 10));
    // The list cleared: black.
    ScriptedAnswers::push(true);
    control<QAction>("ClearList1")->trigger();
    EXPECT_TRUE(preview->shownPicture().picture().isNull());
    // Only messages with the error caption are looked for, so other messages from these steps do
    // not fail the test.
    EXPECT_TRUE(messages().filter(QStringLiteral("Fehler")).isEmpty()) << messages().join('\n').toStdString();
}

TEST_F(PreviewWindow, WithTheBoxUntickedSelectionsLoadNothing)
{
    // A broken file makes any loading visible: with the box ticked it would leave a message, so an
    // empty list shows that it was not even tried.
    const QString broken = files.file(QStringLiteral("broken.gif"));
    writeBytes(broken, "GIF?");
    makeForm(true);
    fileList()->addItems({ broken });
    click(0);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(preview->shownPicture().picture().isNull());
}

TEST_F(PreviewWindow, ClosingUnticksTheBoxAndTickingShowsTheSamePictureAtTheSamePlace)
{
    makeForm(true);
    fileList()->addItems({ picture("a.png", { 100, 50 }) });
    control<QCheckBox>("PreviewCB")->setChecked(true);
    click(0);
    // The place must leave the whole window on the screen, as ticking the box would otherwise move
    // it back inside.
    preview->move(300, 200);
    // Closing only hides the window; the same object is used again below and still knows its
    // place.
    preview->close();
    EXPECT_FALSE(control<QCheckBox>("PreviewCB")->isChecked());
    EXPECT_TRUE(preview->isHidden());
    control<QCheckBox>("PreviewCB")->setChecked(true);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->pos(), QPoint(300, 200));
    EXPECT_EQ(shown(), QSize(100, 50));
}

TEST_F(PreviewWindow, ARightClickThatMovesTheSelectionLoadsThePicture)
{
    makeForm(true);
    fileList()->addItems({ picture("a.png", { 100, 50 }), picture("b.png", { 3, 7 }) });
    control<QCheckBox>("PreviewCB")->setChecked(true);
    click(0);
    // The context menu opens on the press; close it once it is up.
    QTimer closeMenu;
    // The timer repeats because the menu may not be up at the first tick; until then there is no
    // popup and nothing happens. It has to be started before the click, which may not return while
    // the menu is open.
    QObject::connect(&closeMenu, &QTimer::timeout, [] {
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
    });
    closeMenu.start(5);
    QListWidget* list = fileList();
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(shown(), QSize(3, 7));
}

} // namespace
