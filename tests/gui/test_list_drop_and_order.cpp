// The list as a file-list tool is used: files and folders dropped from a file
// manager, entries moved by dragging, by Ctrl+Up/Ctrl+Down and the menu,
// several entries deleted with the Delete key.
#include "gui/FileListBox.h"
#include "tests/gui/MainFormFixture.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

class ListDropAndOrder : public MainFormFixture {
protected:
    FileListBox* list() const { return static_cast<FileListBox*>(fileList()); }

    // A drop as a file manager makes it: enter, move to the row's middle
    // (upper half: before it; lower half: after it), drop.
    bool drop(QMimeData* data, QPoint at)
    {
        QWidget* viewport = list()->viewport();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &dropped);
        QCoreApplication::processEvents(); // the window takes the files once the drop has ended
        return dropped.isAccepted();
    }
    bool dropUrls(const QList<QUrl>& urls, QPoint at)
    {
        QMimeData data;
        data.setUrls(urls);
        return drop(&data, at);
    }
    QPoint upperHalfOf(int row) const
    {
        const QRect rect = list()->visualItemRect(list()->item(row));
        return QPoint(rect.center().x(), rect.top() + 1);
    }
    QPoint belowTheEntries() const { return QPoint(5, list()->viewport()->height() - 2); }
    QList<QUrl> localUrls(const QStringList& paths) const
    {
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        return urls;
    }
    QString file(const QString& name)
    {
        writeBytes(sources.file(name), "x");
        return sources.file(name);
    }

    TempDir sources;
};

TEST_F(ListDropAndOrder, DroppedFilesGoWhereTheyAreDroppedAndTheRestIsRefusedInOneMessage)
{
    makeForm(true);
    fileList()->addItems({ "first", "second" });
    const QString a = file("a.png");
    const QString b = file("b.TXT");
    const QString doc = file("letter.doc");
    ASSERT_TRUE(dropUrls(localUrls({ a, doc, b }) << QUrl("https://example.org/c.png"), upperHalfOf(1)));
    EXPECT_EQ(listEntries(), (QStringList { "first", a, b, "second" }));
    EXPECT_EQ(messages(),
        QStringList { "Fehler: " + doc
            + ": Unbekannte Bilddateierweiterung (.doc)\n"
              "https://example.org/c.png: Nur Dateien dieses Rechners können hinzugefügt werden." });

    messages().clear();
    ASSERT_TRUE(dropUrls(localUrls({ a }), belowTheEntries()));
    EXPECT_EQ(listEntries().last(), a);
    EXPECT_EQ(messages(), QStringList {});

    // Plain text is no file list: the list does not take it.
    QMimeData text;
    text.setText(QStringLiteral("a.png"));
    EXPECT_FALSE(drop(&text, upperHalfOf(0)));
    EXPECT_EQ(listEntries().size(), 5);
}

TEST_F(ListDropAndOrder, ADroppedFolderGivesItsEntriesAndThoseOfItsSubfoldersInNameOrderAndNothingElse)
{
    makeForm(true);
    const QString folder = sources.file("album");
    QDir().mkpath(folder + "/sub");
    for (const char* name : { "b.jpg", "a.txt", "C.gif", "notes.doc", ".hidden.png", "sub/inner.png" })
        writeBytes(folder + "/" + name, "x");
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/pipe.png").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(folder + "/loop2.png", folder + "/loop1.png"));
    ASSERT_TRUE(QFile::link(folder + "/loop1.png", folder + "/loop2.png"));
    ASSERT_TRUE(QFile::link(folder, folder + "/back.png")); // a folder, through a link
    ASSERT_TRUE(QFile::link(folder + "/b.jpg", folder + "/d.png")); // a file, through a link
    // A socket, made by binding one to a name in the folder.
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(folder + "/socket.png");
    ASSERT_LT(std::size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), std::size_t(socketPath.size()));
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    ASSERT_TRUE(dropUrls(localUrls({ folder, folder + "/pipe.png" }), belowTheEntries()));
    ::close(socketFd);
    EXPECT_EQ(listEntries(),
        (QStringList {
            folder + "/a.txt", folder + "/b.jpg", folder + "/C.gif", folder + "/d.png", folder + "/sub/inner.png" }));
    // Dropped on its own, a FIFO is refused: reading it would wait forever.
    EXPECT_EQ(messages(), QStringList { "Fehler: " + folder + "/pipe.png: Keine gewöhnliche Datei." });
}

TEST_F(ListDropAndOrder, TenThousandDroppedFilesComeInOneGoWithOneBoundedMessage)
{
    makeForm(true);
    const QString folder = sources.file("many");
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < 10000; ++i) {
        paths << folder + QStringLiteral("/%1.%2").arg(i, 5, 10, QLatin1Char('0')).arg(i % 50 == 0 ? "doc" : "png");
        writeBytes(paths.last(), "");
    }
    ASSERT_TRUE(dropUrls(localUrls(paths), belowTheEntries()));
    EXPECT_EQ(fileList()->count(), 10000 - 200);
    EXPECT_EQ(listEntries().first(), folder + "/00001.png");
    ASSERT_EQ(messages().size(), 1);
    const QStringList lines = messages().first().split('\n');
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines.first(), "Fehler: " + folder + "/00000.doc: Unbekannte Bilddateierweiterung (.doc)");
    EXPECT_EQ(lines.last(), "... und 190 weitere");

    // The long list stays usable: a move, then everything deleted at once.
    fileList()->setFocus();
    fileList()->setCurrentRow(0);
    QTest::keyClick(fileList(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(fileList()->item(1)->text(), folder + "/00001.png");
    EXPECT_EQ(fileList()->count(), 10000 - 200);
    fileList()->selectAll();
    QTest::keyClick(fileList(), Qt::Key_Delete);
    EXPECT_EQ(fileList()->count(), 0);
}

TEST_F(ListDropAndOrder, EntriesMoveByKeysMenuAndDraggingAndKeepTheirMarks)
{
    TMainForm& window = makeForm(true);
    fileList()->addItems({ "a", "b", "c", "d", "e" });
    list()->markSkipped(1, "mark");
    fileList()->setFocus();
    auto select = [&](QList<int> rows) {
        fileList()->clearSelection();
        for (int row : rows)
            fileList()->item(row)->setSelected(true);
    };

    select({ 1, 3 });
    QTest::keyClick(fileList(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(listEntries(), (QStringList { "b", "a", "d", "c", "e" }));
    QTest::keyClick(fileList(), Qt::Key_Up, Qt::ControlModifier); // "b" stays at the top, "d" goes on
    EXPECT_EQ(listEntries(), (QStringList { "b", "d", "a", "c", "e" }));
    EXPECT_EQ(list()->selectedRows(), (QList<int> { 0, 1 }));
    EXPECT_EQ(fileList()->item(0)->toolTip(), "mark"); // the mark moved with its entry

    // The menu: enabled where a move changes something.
    window.PopupMenuPopup();
    EXPECT_FALSE(control<QAction>("MoveUp")->isEnabled());
    EXPECT_TRUE(control<QAction>("MoveDown")->isEnabled());
    control<QAction>("MoveDown")->trigger();
    EXPECT_EQ(listEntries(), (QStringList { "a", "b", "d", "c", "e" }));
    select({ 4 });
    window.PopupMenuPopup();
    EXPECT_TRUE(control<QAction>("MoveUp")->isEnabled());
    EXPECT_FALSE(control<QAction>("MoveDown")->isEnabled());
    fileList()->clearSelection();
    window.PopupMenuPopup();
    EXPECT_FALSE(control<QAction>("MoveUp")->isEnabled());
    EXPECT_FALSE(control<QAction>("MoveDown")->isEnabled());

    // Dragging rows 0 and 3 ("a", "c") to before "e".
    QMimeData rows;
    rows.setData(FileListBox::rowsMimeType(), QByteArray::number(reinterpret_cast<quintptr>(list())) + ",0,3");
    ASSERT_TRUE(drop(&rows, upperHalfOf(4)));
    EXPECT_EQ(listEntries(), (QStringList { "b", "d", "a", "c", "e" }));
    EXPECT_EQ(list()->selectedRows(), (QList<int> { 2, 3 }));
    // Rows dragged from another list are not moved here.
    QMimeData foreign;
    foreign.setData(FileListBox::rowsMimeType(), "1,0");
    EXPECT_FALSE(drop(&foreign, upperHalfOf(4)));
    EXPECT_EQ(listEntries(), (QStringList { "b", "d", "a", "c", "e" }));
}

TEST_F(ListDropAndOrder, TheDeleteKeyDeletesEverySelectedEntryAndSelectsTheFirst)
{
    makeForm(true);
    fileList()->addItems({ "a", "b", "c", "d" });
    fileList()->setFocus();
    fileList()->item(1)->setSelected(true);
    fileList()->item(3)->setSelected(true);
    QTest::keyClick(fileList(), Qt::Key_Delete);
    EXPECT_EQ(listEntries(), (QStringList { "a", "c" }));
    EXPECT_EQ(fileList()->currentRow(), 0);
    EXPECT_EQ(list()->selectedRows(), QList<int> { 0 });
    QTest::keyClick(fileList(), Qt::Key_Delete);
    EXPECT_EQ(listEntries(), QStringList { "c" });
}

} // namespace
