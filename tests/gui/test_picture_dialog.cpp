// The open-picture dialog's preview pane shows the current file through the
// picture loader, and nothing for a file that fails; the detail view's
// columns are not cut short.
#include "gui/PictureFileDialog.h"
#include "pictures/PictureLoader.h"
#include "tests/support/TestFiles.h"

#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTreeView>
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
                       "*.tif *.tiff *.webp *.pdf *.dat *.tar.gz *.tar.xz *.tar.zst *.tar.bz2 *.zip *.cbz *.7z *.cb7 "
                       "*.tar *.tgz *.txz *.tzst *.tbz2 *.cbt *.rar *.cbr)"));
    EXPECT_EQ(dialog.nameFilters().last(), QStringLiteral("Dokumente (*.dat)"));
}

// In the detail view, the Size, Type and Date columns are as wide as their
// contents while the dialog has room; the name takes the rest.
TEST(PictureFileDialog, DetailColumnsAreNotCutShort)
{
    TempDir dir;
    writeBytes(dir.file(QStringLiteral("a-rather-long-file-name-of-a-scanned-page.png")), QByteArray(123456, 'x'));
    writeBytes(dir.file(QStringLiteral("notes.txt")), "x");
    PictureFileDialog dialog(nullptr, true);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setDirectory(dir.path());
    dialog.show();
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return details->model()->rowCount(details->rootIndex()) == 2; }));
    QTest::qWait(50);
    const QHeaderView* header = details->header();
    int used = 0;
    for (int column = 0; column < header->count(); ++column)
        used += header->sectionSize(column);
    EXPECT_LE(used, details->viewport()->width());
    for (int column = 1; column < header->count(); ++column) {
        const QAbstractItemView* view = details; // its size hint is public there
        const int needed = std::max(view->sizeHintForColumn(column), header->sectionSizeHint(column));
        EXPECT_GE(header->sectionSize(column), needed) << column;
    }
}
