// What a build tells in the list and the strip (skipped entries marked with
// their reasons, the counts), and a build cancelled from the window: by Esc
// or by closing it, answered in the confirmation dialog.
#include "core/Error.h"
#include "gui/FileListBox.h"
#include "gui/PreviewPicture.h"
#include "pictures/PictureLoader.h"
#include "tests/gui/MainFormFixture.h"
#include "tests/preparation/SyntheticScans.h"
#include "tests/support/StandInPacker.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

using namespace quorvel;
using namespace quorvel::test;

namespace {

class BuildMarksAndCancel : public MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        StandInPacker::install(program.path(), records.path());
    }
    QString picture(const QString& name)
    {
        QImage image(QSize(300, 200), QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(sources.file(name), "PNG"));
        return sources.file(name);
    }
    QString longText()
    {
        QByteArray text;
        for (int i = 0; i < 30000; ++i)
            text += "a line of a long text file, number " + QByteArray::number(i) + "\r\n";
        writeBytes(sources.file("long.txt"), text);
        return sources.file("long.txt");
    }
    TMainForm& windowWith(const QStringList& entries)
    {
        TMainForm& window = makeForm(true);
        fileList()->addItems(entries);
        control<QLineEdit>("GameCode2")->setText("12345");
        return window;
    }
    static QString loadError(const QString& path)
    {
        try {
            Picture picture;
            loadPicture(picture, path);
        } catch (const Error& error) {
            return error.message();
        }
        return {};
    }
    QProgressBar* strip() const { return control<QProgressBar>("ProgressBar"); }
    // Runs `act` once, as soon as `ready` says so while the build runs.
    void onceDuringTheBuild(std::function<bool()> ready, std::function<void()> act)
    {
        auto* timer = new QTimer(form.get());
        QObject::connect(timer, &QTimer::timeout, form.get(), [timer, ready, act] {
            if (!ready())
                return;
            timer->stop();
            act();
        });
        timer->start(10);
    }
    bool pagesStarted() const
    {
        const QStringList work = QDir(dataDir()).entryList({ "SCUS12345*" }, QDir::Dirs);
        return !work.isEmpty() && !QDir(dataDir() + "/" + work.first()).isEmpty();
    }

    TempDir records;
    TempDir sources;
    TempDir output;
};

TEST_F(BuildMarksAndCancel, SkippedPicturesAreMarkedWithTheirReasonsAndTheStripCountsThem)
{
    const QString good = picture("good.png");
    writeBytes(sources.file("broken.png"), "not a picture at all");
    writeBytes(sources.file("cut.jpg"), QByteArray("\xff\xd8\xff\xe0", 4));
    writeBytes(sources.file("notes.txt"), "one line\r\n");
    // The good picture twice: marks go by place in the list, not by name.
    windowWith({ good, sources.file("broken.png"), sources.file("notes.txt"), good, sources.file("cut.jpg") });
    ScriptedAnswers::push(output.file("DOCUMENT.DAT"));
    button("CreateBtn")->click();

    EXPECT_EQ(messages(), QStringList {}); // no dialog beyond the save dialog
    EXPECT_TRUE(QFileInfo::exists(output.file("DOCUMENT.DAT")));
    const QStringList reasons { {}, loadError(sources.file("broken.png")), {}, {}, loadError(sources.file("cut.jpg")) };
    EXPECT_TRUE(reasons[1].startsWith("PNG: ")) << reasons[1].toStdString();
    EXPECT_TRUE(reasons[4].startsWith("JPEG: ")) << reasons[4].toStdString();
    for (int row = 0; row < fileList()->count(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(fileList()->item(row)->toolTip(), reasons[row]);
        EXPECT_EQ(fileList()->item(row)->icon().isNull(), reasons[row].isEmpty());
    }
    EXPECT_TRUE(strip()->isVisible());
    EXPECT_EQ(strip()->text(),
        "3 Seiten erstellt, 2 Einträge übersprungen; gespeichert unter " + output.file("DOCUMENT.DAT"));

    // The strip stays until the list changes; the marks stay with their entries.
    fileList()->setCurrentRow(3);
    EXPECT_TRUE(strip()->isVisible());
    fileList()->setFocus();
    QTest::keyClick(fileList(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_FALSE(strip()->isVisible());
    EXPECT_EQ(fileList()->item(3)->toolTip(), reasons[4]);

    // The next build starts without marks: the broken files are mended.
    picture("broken.png");
    QFile::copy(sources.file("good.png"), sources.file("mended.jpg"));
    QFile::remove(sources.file("cut.jpg"));
    QImage(QSize(20, 20), QImage::Format_RGB32).save(sources.file("cut.jpg"), "JPEG");
    ScriptedAnswers::push(output.file("DOCUMENT.DAT"));
    button("CreateBtn")->click();
    for (int row = 0; row < fileList()->count(); ++row) {
        EXPECT_EQ(fileList()->item(row)->toolTip(), QString());
        EXPECT_TRUE(fileList()->item(row)->icon().isNull());
    }
    EXPECT_EQ(strip()->text(), "5 Seiten, gespeichert unter " + output.file("DOCUMENT.DAT")); // nothing skipped now
}

TEST_F(BuildMarksAndCancel, EscAnsweredJaCancelsALongTextFileAndLeavesEverythingAsItWas)
{
    QDir().mkpath(dataDir());
    writeBytes(dataDir() + "/DOCUMENT.DAT", "an older document");
    writeBytes(output.file("DOCUMENT.DAT"), "the target's document");
    TMainForm& window = windowWith({ longText(), picture("a.png") });
    const auto before = folderSnapshot(dataDir());

    // The bar moves within the first entry, page by page: only then is Esc
    // pressed (were it to stand still, the build would run to its end).
    const auto withinTheTextFile = [&] { return strip()->value() > 0 && strip()->value() < 1000; };
    onceDuringTheBuild(withinTheTextFile, [&] {
        EXPECT_EQ(strip()->text(), "long.txt"); // the entry being made
        ScriptedAnswers::push(false); // "Nein": the build goes on
        QTest::keyClick(&window, Qt::Key_Escape);
        ScriptedAnswers::push(true); // "Ja"
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    button("CreateBtn")->click();

    EXPECT_EQ(messages(),
        (QStringList { "Bestätigung: Die Erstellung abbrechen?", "Bestätigung: Die Erstellung abbrechen?" }));
    EXPECT_EQ(folderSnapshot(dataDir()), before);
    EXPECT_EQ(readBytes(output.file("DOCUMENT.DAT")), "the target's document");
    EXPECT_TRUE(StandInPacker::recorded(records.path(), "args").isEmpty()); // the packer never ran
    EXPECT_TRUE(window.isEnabled());
    EXPECT_TRUE(control<QLabel>("Panel1")->isHidden());
    EXPECT_EQ(strip()->text(), "The build was cancelled.");

    // Esc outside a build asks nothing.
    messages().clear();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(messages(), QStringList {});
}

TEST_F(BuildMarksAndCancel, ClosingTheWindowDuringABuildCancelsItFirst)
{
    QDir().mkpath(dataDir());
    writeBytes(dataDir() + "/DOCUMENT.DAT", "an older document");
    TMainForm& window = windowWith({ longText() });
    const auto before = folderSnapshot(dataDir());
    bool closedDuringBuild = true;
    onceDuringTheBuild([&] { return pagesStarted(); },
        [&] {
            ScriptedAnswers::push(true);
            closedDuringBuild = window.close();
        });
    button("CreateBtn")->click();

    EXPECT_FALSE(closedDuringBuild); // the window waits for the build to clean up
    EXPECT_EQ(messages(), QStringList { "Bestätigung: Die Erstellung abbrechen?" });
    EXPECT_EQ(folderSnapshot(dataDir()), before);
    EXPECT_FALSE(window.isVisible()); // then closes
}

// A text file in UTF-8 is read as UTF-8 while the script is the default one,
// and marked so; once a script is picked in Select Font it reads the file as
// before, and the mark names the choice that reads it as written. A plain
// ASCII file gets no mark.
TEST_F(BuildMarksAndCancel, ATextFileInUtf8IsReadSoUnlessAScriptIsChosen)
{
    writeBytes(sources.file("umlauts.txt"), "\xc3\x9cmlauts and \xe2\x80\x9cquotes\xe2\x80\x9d\n");
    writeBytes(sources.file("plain.txt"), "plain ASCII\n");
    TMainForm& window = windowWith({ sources.file("umlauts.txt"), sources.file("plain.txt") });
    ScriptedAnswers::push(output.file("DOCUMENT.DAT"));
    button("CreateBtn")->click();
    EXPECT_EQ(fileList()->item(0)->toolTip(), "umlauts.txt wird als UTF-8 gelesen");
    EXPECT_FALSE(fileList()->item(0)->icon().isNull());
    EXPECT_EQ(fileList()->item(1)->toolTip(), QString());

    for (const int charset : { 0, 1 }) { // Western, then back to Default: both chosen
        SCOPED_TRACE(charset);
        FontSpec font = window.currentSettings().font;
        font.charset = charset;
        ScriptedAnswers::push(font);
        button("FontButton")->click();
        ScriptedAnswers::push(output.file("DOCUMENT.DAT"));
        button("CreateBtn")->click();
        EXPECT_EQ(fileList()->item(0)->toolTip(),
            "umlauts.txt looks like UTF-8; the script UTF-8 under Select Font reads it so");
        EXPECT_FALSE(fileList()->item(0)->icon().isNull());
    }
}

// Prepare Scans stores the scan preparation on the selected pictures (not
// on a text file); after a build each one's tooltip tells what was done to
// which page, and the preview tells the same of the selected entry.
TEST_F(BuildMarksAndCancel, PrepareScansIsSetOnTheSelectionAndTheTooltipTellsWhatWasDone)
{
    ASSERT_TRUE(spread(QSize(1600, 800), 800, 20, 40).save(sources.file("spread.png")));
    writeBytes(sources.file("notes.txt"), "one line\r\n");
    windowWith({ sources.file("spread.png"), sources.file("notes.txt"), picture("plain.png") });
    fileList()->item(0)->setSelected(true);
    fileList()->item(1)->setSelected(true);
    QAction* prepare = control<QAction>("PrepareScans");
    EXPECT_EQ(prepare->text(), QStringLiteral("Scans vorbereiten"));
    prepare->trigger();
    auto* list = static_cast<FileListBox*>(fileList());
    EXPECT_TRUE(list->entryAt(0).preparation.scan);
    EXPECT_TRUE(list->entryAt(1).preparation.isEmpty()); // a text file is not a picture
    EXPECT_TRUE(list->entryAt(2).preparation.isEmpty());
    EXPECT_EQ(fileList()->item(0)->toolTip(), QStringLiteral("prepared as scans"));

    ScriptedAnswers::push(output.file("DOCUMENT.DAT"));
    button("CreateBtn")->click();
    EXPECT_EQ(messages(), QStringList {});
    EXPECT_EQ(
        fileList()->item(0)->toolTip(), QStringLiteral("prepared as scans\npage 1-2: split, trimmed, cleaned up"));
    EXPECT_TRUE(fileList()->item(0)->icon().isNull());
    EXPECT_EQ(fileList()->item(1)->toolTip(), QString());

    control<QCheckBox>("PreviewCB")->setChecked(true);
    QTest::mouseClick(
        fileList()->viewport(), Qt::LeftButton, {}, fileList()->visualItemRect(fileList()->item(0)).center());
    EXPECT_EQ(preview->shownPicture().toolTip(), QStringLiteral("page 1-2: split, trimmed, cleaned up"));
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("Preview - page 1 of 2"));
}

} // namespace
