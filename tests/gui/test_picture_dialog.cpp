// The open-picture dialog's preview pane shows the current file through the
// picture loader, and nothing for a file that fails.
#include "gui/PictureFileDialog.h"
#include "pictures/PictureLoader.h"
#include "tests/support/TestFiles.h"

#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

TEST(PictureFileDialog, PreviewPaneShowsLoadablePicturesOnly)
{
    TempDir dir;
    QImage image(300, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dir.file(QStringLiteral("wide.png"))));
    writeBytes(dir.file(QStringLiteral("broken.bmp")), "BM broken");

    PictureFileDialog dialog(nullptr, true);
    auto* pane = dialog.findChild<QLabel*>(QStringLiteral("PicturePreview"));
    ASSERT_NE(pane, nullptr);
    emit dialog.currentChanged(dir.file(QStringLiteral("wide.png")));
    ASSERT_FALSE(pane->pixmap().isNull());
    EXPECT_EQ(pane->pixmap().width(), 196);
    EXPECT_EQ(pane->pixmap().height(), 65);
    emit dialog.currentChanged(dir.file(QStringLiteral("broken.bmp")));
    EXPECT_TRUE(pane->pixmap().isNull());
    dialog.setNameFilters(pictureNameFilters());
    EXPECT_EQ(dialog.nameFilters().first(),
        QStringLiteral("Alle (*.gif *.ani *.jpg *.jpeg *.png *.bmp *.ico *.emf *.wmf "
                       "*.tif *.tiff *.webp *.pdf *.dat)"));
    EXPECT_EQ(dialog.nameFilters().last(), QStringLiteral("Documents (*.dat)"));
}
