// The document viewer: pages of a real document made by the real packer, a
// 10 000-page one read lazily, damaged documents refused with the packer's
// own message, and the ways it opens (the list's menu, quorvel --view).
#include "gui/DocumentPageView.h"
#include "gui/DocumentViewer.h"
#include "gui/PageColumn.h"
#include "tests/gui/MainFormFixture.h"
#include "tests/packer/PackerTestKit.h"
#include "tests/support/PngChunks.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QRgb kRed = qRgb(220, 30, 30);
const QRgb kBlue = qRgb(30, 30, 220);
const QRgb kGreen = qRgb(30, 200, 30);

QByteArray solidPage(int height, QRgb colour)
{
    QImage image(480, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG that passes the packer's structural check (chunks and CRCs good)
// but whose image data is no zlib stream, so it cannot be decoded.
QByteArray undecodablePage()
{
    std::vector<PngChunk> chunks;
    const QByteArray good = solidPage(50, kGreen);
    if (!splitPngChunks(good, chunks).isEmpty())
        throw std::runtime_error("bad test page");
    QByteArray png = good.left(8);
    for (PngChunk chunk : chunks) {
        if (chunk.type == "IDAT")
            chunk.data.fill('\xff');
        QByteArray lengthAndRest(4, '\0');
        putBe32(lengthAndRest, 0, std::uint32_t(chunk.data.size()));
        png += lengthAndRest + chunk.type + chunk.data + QByteArray(4, '\0');
        putBe32(png, png.size() - 4, crc32Of(chunk.type + chunk.data));
    }
    return png;
}

// Packs the pages with the real packer in `work`; the document's path.
QString packed(const TempDir& work, const QList<QByteArray>& pages, const QString& gameCode = "SLUS00594")
{
    writePages(work.file(QStringLiteral("pages")), pages);
    const ProcessOutcome pack = runPacker({ gameCode, QStringLiteral("pages") }, work.path());
    if (pack.exitCode != 0)
        throw std::runtime_error("packing failed: " + pack.err.toStdString());
    return work.file(QStringLiteral("DOCUMENT.DAT"));
}

// The colour in the middle of the part of the page that is in view.
QRgb shownColour(DocumentPageView* view, std::uint32_t page)
{
    const QRect visible = view->pageRect(page) & view->viewport()->rect();
    if (visible.isEmpty())
        return 0;
    return view->viewport()->grab().toImage().pixel(visible.center());
}

class DocumentViewing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScriptedAnswers::reset();
        ScriptedAnswers::enable();
    }
    void TearDown() override
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<DocumentViewer*>(window))
                delete window;
        ScriptedAnswers::reset();
    }
    QStringList& messages() { return ScriptedAnswers::shownMessages(); }
    void key(DocumentViewer* viewer, Qt::Key key) { QTest::keyClick(viewer->pages(), key); }
};

TEST(PageColumn, PlacesPagesOneUnderTheOtherAtEitherZoom)
{
    PageColumn column;
    for (std::uint32_t height : { 100u, 1u, 480u })
        column.addPage(height);
    const int gap = PageColumn::kGap;
    EXPECT_EQ(column.height(1), std::uint64_t(100 + 1 + 480 + 4 * gap));
    EXPECT_EQ(column.height(2), 2 * column.height(1));
    EXPECT_EQ(column.pageTop(2, 1), std::uint64_t(101 + 3 * gap));
    EXPECT_EQ(column.pageTop(2, 2), 2 * column.pageTop(2, 1));
    const std::tuple<std::uint64_t, int, std::uint32_t> cases[] = {
        { 0, 1, 0 },
        { 100 + gap - 1, 1, 0 },
        { 100 + gap, 1, 1 },
        { 101 + 2 * gap, 1, 2 },
        { 1'000'000, 1, 2 },
        { 2 * (100 + gap) - 1, 2, 0 },
        { 2 * (100 + gap), 2, 1 },
    };
    for (const auto& [y, zoom, page] : cases)
        EXPECT_EQ(column.pageAt(y, zoom), page) << y << " at " << zoom << "x";
}

TEST_F(DocumentViewing, TenThousandPagesOpenAndShowTheFirstAndTheLastPage)
{
    constexpr int kPages = 10'000;
    QList<QByteArray> pages;
    const QByteArray middle[] = { solidPage(1, kGreen), solidPage(200, kGreen), solidPage(480, kGreen) };
    pages << solidPage(120, kRed);
    for (int i = 1; i < kPages - 1; ++i)
        pages << middle[i % 3];
    pages << solidPage(300, kBlue);
    TempDir work;
    const QString document = packed(work, pages);

    DocumentViewer* viewer = DocumentViewer::view(document);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(messages(), QStringList {});
    DocumentPageView* view = viewer->pages();
    EXPECT_EQ(viewer->headerText(), QStringLiteral("Page 1 of 10000 · Game code SLUS00594"));
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("DOCUMENT.DAT \u2014 Quorvel"));
    EXPECT_EQ(view->pageRect(0).size(), QSize(480, 120)); // real size
    EXPECT_EQ(shownColour(view, 0), kRed);

    key(viewer, Qt::Key_End);
    EXPECT_EQ(view->currentPage(), 9999u);
    EXPECT_EQ(viewer->headerText(), QStringLiteral("Page 10000 of 10000 · Game code SLUS00594"));
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("DOCUMENT.DAT \u2014 Quorvel"));
    EXPECT_EQ(view->pageRect(9999).size(), QSize(480, 300));
    EXPECT_TRUE(view->viewport()->rect().contains(view->pageRect(9999)));
    EXPECT_EQ(shownColour(view, 9999), kBlue);
    // Only pages that came into view were decoded.
    EXPECT_LT(view->decodedPages(), 20);

    key(viewer, Qt::Key_PageUp);
    EXPECT_EQ(viewer->headerText(), QStringLiteral("Page 9999 of 10000 · Game code SLUS00594"));
    key(viewer, Qt::Key_Home);
    EXPECT_EQ(view->currentPage(), 0u);
    EXPECT_EQ(shownColour(view, 0), kRed);
    key(viewer, Qt::Key_PageDown);
    key(viewer, Qt::Key_PageDown);
    EXPECT_EQ(viewer->headerText(), QStringLiteral("Page 3 of 10000 · Game code SLUS00594"));
    EXPECT_EQ(view->pageRect(2).top(), PageColumn::kGap); // the page starts the view, its number above it
    EXPECT_EQ(shownColour(view, 2), kGreen);
    EXPECT_LT(view->decodedPages(), 40);
}

TEST_F(DocumentViewing, ZoomDoublesThePagesAndKeepsThePlace)
{
    TempDir work;
    const QString document
        = packed(work, { solidPage(100, kRed), solidPage(480, kGreen), solidPage(60, kBlue) }, "SCES12345");
    QWidget owner;
    owner.setGeometry(40, 30, 300, 200);
    owner.show();
    DocumentViewer* viewer = DocumentViewer::view(document, &owner);
    ASSERT_NE(viewer, nullptr);
    // Opened over its owner's window, whole on the owner's screen.
    EXPECT_TRUE(viewer->screen()->availableGeometry().contains(viewer->frameGeometry()));
    EXPECT_TRUE(viewer->frameGeometry().contains(owner.frameGeometry().center()));
    DocumentPageView* view = viewer->pages();
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0); // a page fits the window at 1x
    const int narrow = viewer->width();
    key(viewer, Qt::Key_PageDown);
    key(viewer, Qt::Key_2);
    EXPECT_GT(viewer->width(), narrow); // the window grows with the pages, within the screen
    EXPECT_LE(viewer->frameGeometry().width(), viewer->screen()->availableGeometry().width());
    EXPECT_GT(view->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(view->zoom(), 2);
    EXPECT_TRUE(viewer->findChild<QToolButton*>(QStringLiteral("Zoom2"))->isChecked());
    EXPECT_EQ(viewer->headerText(), QStringLiteral("Page 2 of 3 · Game code SCES12345"));
    EXPECT_EQ(view->pageRect(1).size(), QSize(960, 960));
    EXPECT_EQ(shownColour(view, 1), kGreen);
    key(viewer, Qt::Key_End);
    EXPECT_EQ(view->pageRect(2).size(), QSize(960, 120));
    EXPECT_EQ(shownColour(view, 2), kBlue);

    viewer->findChild<QToolButton*>(QStringLiteral("Zoom1"))->click();
    EXPECT_EQ(view->zoom(), 1);
    EXPECT_EQ(view->pageRect(2).size(), QSize(480, 60));
    EXPECT_EQ(viewer->headerText(), QStringLiteral("Page 3 of 3 · Game code SCES12345"));
    EXPECT_EQ(shownColour(view, 2), kBlue);

    // At the end of the column the last page stays in view when zoomed in.
    key(viewer, Qt::Key_Home);
    key(viewer, Qt::Key_End);
    key(viewer, Qt::Key_Plus);
    EXPECT_EQ(view->zoom(), 2);
    EXPECT_EQ(viewer->headerText(), QStringLiteral("Page 3 of 3 · Game code SCES12345"));
    EXPECT_EQ(shownColour(view, 2), kBlue);
}

TEST_F(DocumentViewing, DocumentsWithoutPagesOrWithAnUndecodablePageAreShown)
{
    TempDir empty;
    DocumentViewer* viewer = DocumentViewer::view(packed(empty, {}));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->headerText(), QStringLiteral("No pages · Game code SLUS00594"));
    key(viewer, Qt::Key_End);
    key(viewer, Qt::Key_PageDown);
    EXPECT_FALSE(viewer->pages()->viewport()->grab().isNull());

    TempDir work;
    viewer = DocumentViewer::view(packed(work, { solidPage(40, kRed), undecodablePage() }));
    ASSERT_NE(viewer, nullptr);
    DocumentPageView* view = viewer->pages();
    EXPECT_EQ(shownColour(view, 0), kRed);
    const QRgb failed = shownColour(view, 1);
    EXPECT_NE(failed, 0u);
    EXPECT_NE(failed, kGreen);
    EXPECT_EQ(view->decodedPages(), 1);
    EXPECT_EQ(messages(), QStringList {});
}

// The viewer refuses what folvane.exe --check refuses, with its message.
TEST_F(DocumentViewing, DamagedDocumentsAreRefusedWithTheReadersMessage)
{
    TempDir work;
    const QList<QByteArray> pages = { solidPage(40, kRed), solidPage(80, kBlue) };
    const QByteArray good = readBytes(packed(work, pages));
    const qsizetype secondPage = 32 + 2 * 20 + pages[0].size();
    const struct {
        const char* name;
        std::function<QByteArray(QByteArray)> damage;
        const char* words;
    } cases[] = {
        { "truncated", [](QByteArray d) { return d.chopped(5); }, "truncated" },
        { "header only", [](QByteArray d) { return d.left(20); }, "truncated" },
        { "page CRC", [=](QByteArray d) { return (d[secondPage + 50] = char(d[secondPage + 50] ^ 4), d); },
            "CRC mismatch" },
        { "table CRC", [](QByteArray d) { return (d[32 + 3] = char(d[32 + 3] ^ 1), d); }, "CRC mismatch" },
        { "not a document",
            [](QByteArray) { return QByteArray("plain text and no document: a list of words, no header\n"); },
            "magic" },
    };
    for (const auto& [name, damage, words] : cases) {
        SCOPED_TRACE(name);
        const QString path = work.file(QStringLiteral("damaged.dat"));
        writeBytes(path, damage(good));
        const ProcessOutcome check = runPacker({ QStringLiteral("--check"), path }, work.path());
        ASSERT_EQ(check.exitCode, 1);
        ASSERT_TRUE(check.err.startsWith("folvane.exe: ")) << check.err.constData();
        const QString message = QString::fromLocal8Bit(check.err.mid(13).chopped(1));
        EXPECT_TRUE(message.contains(QLatin1String(words))) << message.toStdString();

        messages().clear();
        EXPECT_EQ(DocumentViewer::view(path), nullptr);
        EXPECT_EQ(messages(), QStringList { QStringLiteral("Fehler: ") + message });
    }
    messages().clear();
    const QString missing = work.file(QStringLiteral("missing.dat"));
    EXPECT_EQ(DocumentViewer::view(missing), nullptr);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().first().startsWith(QStringLiteral("Fehler: cannot open ") + missing));
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<DocumentViewer*>(window), nullptr);
}

class ViewerMenu : public MainFormFixture {
protected:
    QList<DocumentViewer*> viewers() const
    {
        QList<DocumentViewer*> found;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* viewer = qobject_cast<DocumentViewer*>(window))
                found << viewer;
        return found;
    }
    TempDir work;
};

TEST_F(ViewerMenu, ViewDocumentOpensTheChosenDocumentsUntilTheWindowGoes)
{
    TMainForm& window = makeForm(true);
    const QString document = packed(work, { solidPage(40, kRed) });
    ScriptedAnswers::push(QStringList { document });
    control<QAction>("ViewDocument")->trigger();
    ASSERT_EQ(viewers().size(), 1);
    EXPECT_EQ(viewers().first()->headerText(), QStringLiteral("Page 1 of 1 · Game code SLUS00594"));
    EXPECT_TRUE(viewers().first()->isVisible());
    EXPECT_FALSE(viewers().first()->isModal());

    ScriptedAnswers::push(ScriptedAnswers::Cancel {});
    control<QAction>("ViewDocument")->trigger();
    EXPECT_EQ(viewers().size(), 1);
    EXPECT_EQ(messages(), QStringList {});

    // Disabled during a build, the window leaves its viewers usable.
    window.setEnabled(false);
    EXPECT_TRUE(viewers().first()->isEnabled());
    form.reset();
    EXPECT_TRUE(viewers().isEmpty());
}

TEST_F(ViewerMenu, ViewLastDocumentShowsTheDocumentCreateSaved)
{
    for (const char* name : { "folvane.exe", "cygwin1.dll" }) {
        QFile::remove(program.file(QLatin1String(name)));
        ASSERT_TRUE(QFile::copy(binDir() + QLatin1Char('/') + QLatin1String(name), program.file(QLatin1String(name))));
    }
    TMainForm& window = makeForm(true);
    window.PopupMenuPopup();
    EXPECT_FALSE(control<QAction>("ViewLastDocument")->isEnabled());

    const QString picture = work.file(QStringLiteral("page.png"));
    writeBytes(picture, solidPage(200, kBlue));
    fileList()->addItems({ picture, picture });
    control<QComboBox>("GameCode1")->setCurrentIndex(2); // SLES
    control<QLineEdit>("GameCode2")->setText(QStringLiteral("12345"));
    const QString target = work.file(QStringLiteral("saved.dat"));
    ScriptedAnswers::push(target);
    button("CreateBtn")->click();
    ASSERT_EQ(messages(), QStringList {});
    EXPECT_TRUE(viewers().isEmpty()); // nothing added to the build's steps

    EXPECT_EQ(window.lastDocument(), target);
    window.PopupMenuPopup();
    EXPECT_TRUE(control<QAction>("ViewLastDocument")->isEnabled());
    control<QAction>("ViewLastDocument")->trigger();
    ASSERT_EQ(viewers().size(), 1);
    DocumentViewer* viewer = viewers().first();
    EXPECT_EQ(viewer->headerText(), QStringLiteral("Page 1 of 2 · Game code SLES12345"));
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("saved.dat \u2014 Quorvel"));
    EXPECT_EQ(shownColour(viewer->pages(), 0), kBlue);
}

TEST(ViewOption, WrongUseOfViewIsAUsageError)
{
    const QString quorvel = binDir() + QStringLiteral("/quorvel");
    TempDir work;
    const struct {
        QStringList arguments;
        int exitCode;
        const char* text;
    } cases[] = {
        { { QStringLiteral("--view") }, 2, "missing value after '--view'" },
        { { QStringLiteral("--view"), QStringLiteral("a.dat"), QStringLiteral("b.png") }, 2,
            "--view takes one document and no other files" },
        { { QStringLiteral("--help") }, 0, "quorvel --view DOCUMENT" },
    };
    for (const auto& [arguments, exitCode, text] : cases) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const ProcessOutcome outcome = runProgramIn(quorvel, arguments, work.path());
        EXPECT_EQ(outcome.exitCode, exitCode);
        EXPECT_TRUE((outcome.out + outcome.err).contains(text)) << (outcome.out + outcome.err).constData();
    }
}

} // namespace
