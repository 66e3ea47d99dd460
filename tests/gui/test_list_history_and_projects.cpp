// The list's history, page preparation from its menu, and projects in the
// real window: undo and redo of every kind of change, the keys, a list saved
// and opened again, the question before closing, the list brought back after
// the window was killed, and the game code remembered between starts.
#include "gui/FileListBox.h"
#include "project/LastGameCode.h"
#include "project/Project.h"
#include "tests/gui/MainFormFixture.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QThread>
#include <csignal>

using namespace quorvel;
using namespace quorvel::test;

namespace {

class ListHistoryAndProjects : public MainFormFixture {
protected:
    FileListBox* list() const { return static_cast<FileListBox*>(fileList()); }
    QAction* action(const char* name) const { return control<QAction>(name); }
    QString picture(const QString& name)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = files.file(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    void select(const QList<int>& rows)
    {
        list()->clearSelection();
        for (const int row : rows)
            list()->item(row)->setSelected(true);
    }
    QList<int> rotations() const
    {
        QList<int> turns;
        for (const Entry& entry : list()->entries())
            turns << entry.preparation.rotate;
        return turns;
    }
    void key(QKeySequence keys)
    {
        QTest::keySequence(form.get(), keys);
        QCoreApplication::processEvents();
    }

    TempDir files;
};

TEST_F(ListHistoryAndProjects, EveryChangeOfTheListIsUndoneAndRedone)
{
    makeForm(true);
    const QString a = picture("a.png");
    const QString b = picture("b.png");
    const QString c = picture("c.png");
    form->addFiles({ a, b, c });
    const QStringList start = { a, b, c };
    ASSERT_EQ(listEntries(), start);

    select({ 0 });
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(listEntries(), (QStringList { b, c }));
    key(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(listEntries(), start);
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    EXPECT_EQ(listEntries(), (QStringList { b, c }));
    key(QKeySequence(Qt::CTRL | Qt::Key_Z));

    // Two moves in a row are one step.
    select({ 0 });
    QTest::keyClick(list(), Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(list(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(listEntries(), (QStringList { b, c, a }));
    key(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(listEntries(), start);
    key(QKeySequence(Qt::CTRL | Qt::Key_Y));
    EXPECT_EQ(listEntries(), (QStringList { b, c, a }));
    key(QKeySequence(Qt::CTRL | Qt::Key_Z));

    ScriptedAnswers::push(true);
    action("ClearList1")->trigger();
    EXPECT_TRUE(listEntries().isEmpty());
    key(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(listEntries(), start);
    key(QKeySequence(Qt::CTRL | Qt::Key_Z)); // the files added
    EXPECT_TRUE(listEntries().isEmpty());
}

TEST_F(ListHistoryAndProjects, PreparationActsOnTheSelectedPicturesAsOneStep)
{
    makeForm(true);
    writeBytes(files.file("notes.txt"), "text\n");
    form->addFiles({ picture("a.png"), files.file("notes.txt"), picture("c.png") });
    select({ 0, 1, 2 });
    key(QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_EQ(rotations(), (QList<int> { 90, 0, 90 })); // the text file is not a picture
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    EXPECT_EQ(rotations(), (QList<int> { 270, 0, 270 }));

    select({ 2 });
    action("SplitRightToLeft")->trigger();
    action("TrimMargins")->trigger();
    action("CleanUpScan")->trigger();
    ScriptedAnswers::push(QRect(2, 3, 20, 30));
    action("Crop")->trigger();
    const Entry third = list()->entryAt(2);
    EXPECT_EQ(third.preparation.split, PagePreparation::Split::RightFirst);
    EXPECT_TRUE(third.preparation.trim);
    EXPECT_TRUE(third.preparation.clean);
    EXPECT_EQ(third.preparation.crop, QRect(2, 3, 20, 30));
    // Marked in the list, with what it does as tooltip.
    EXPECT_TRUE(list()->item(2)->text().endsWith(QStringLiteral(" *")));
    EXPECT_TRUE(list()->item(2)->toolTip().contains(QStringLiteral("rotated 270")))
        << list()->item(2)->toolTip().toStdString();

    key(QKeySequence(Qt::CTRL | Qt::Key_Z)); // the crop
    EXPECT_FALSE(list()->entryAt(2).preparation.crop);
    action("ResetPreparation")->trigger();
    EXPECT_TRUE(list()->entryAt(2).preparation.isEmpty());
    EXPECT_EQ(list()->item(2)->text(), files.file("c.png"));
}

// Rotate keeps a crop: it turns with the picture (64 x 48), so the same
// pixels stay; a picture that cannot be read keeps its crop and turn.
TEST_F(ListHistoryAndProjects, RotateTurnsTheCropWithThePicture)
{
    makeForm(true);
    const QString broken = files.file(QStringLiteral("broken.png"));
    writeBytes(broken, "not a png");
    form->addFiles({ picture("a.png"), broken });
    select({ 0 });
    ScriptedAnswers::push(QRect(2, 3, 20, 30));
    action("Crop")->trigger();
    action("RotateRight")->trigger();
    EXPECT_EQ(list()->entryAt(0).preparation.rotate, 90);
    EXPECT_EQ(list()->entryAt(0).preparation.crop, QRect(15, 2, 30, 20));
    action("RotateLeft")->trigger();
    action("RotateLeft")->trigger();
    EXPECT_EQ(list()->entryAt(0).preparation.rotate, 270);
    EXPECT_EQ(list()->entryAt(0).preparation.crop, QRect(3, 42, 30, 20));

    PagePreparation cropped;
    cropped.crop = QRect(1, 1, 5, 5);
    ListRow row { ProjectEntry { Entry { broken, cropped, {} }, {}, {} }, {} };
    list()->setRows({ list()->rows().at(0), row }, { 1 });
    messages().clear();
    action("RotateRight")->trigger();
    EXPECT_EQ(list()->entryAt(1).preparation, cropped);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().first().startsWith(QStringLiteral("Quorvel GUI: PNG"))) << messages().first().toStdString();
}

TEST_F(ListHistoryAndProjects, AListIsSavedOpenedAgainAndAskedForBeforeClosing)
{
    makeForm(true);
    form->addFiles({ picture("a.png"), picture("b.png") });
    select({ 1 });
    key(QKeySequence(Qt::CTRL | Qt::Key_R));
    control<QLineEdit>("GameCode2")->setText(QStringLiteral("00594"));
    control<QComboBox>("GameCode1")->setCurrentText(QStringLiteral("SLUS"));
    const QString saved = files.file(QStringLiteral("manual"));
    ScriptedAnswers::push(saved); // "Save List As..." without a suffix
    key(QKeySequence(Qt::CTRL | Qt::Key_S));
    const Project project = readProject(saved + QStringLiteral(".quorvel"));
    ASSERT_EQ(project.entries.size(), 2);
    EXPECT_EQ(project.entries[1].entry.preparation.rotate, 90);
    EXPECT_EQ(project.gameCode, QStringLiteral("SLUS00594"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quorvel"));

    // Unsaved changes: closing asks; "Abbrechen" keeps the window open.
    select({ 0 });
    QTest::keyClick(list(), Qt::Key_Delete);
    ScriptedAnswers::push(ScriptedAnswers::Cancel {});
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(messages().contains(QStringLiteral("Bestätigung: Die Änderungen an der Liste speichern?")));

    // Opened in a fresh window: the same list and choices.
    ScriptedAnswers::push(false); // not saved
    EXPECT_TRUE(form->close());
    makeForm(true);
    form->openList(saved + QStringLiteral(".quorvel"));
    EXPECT_EQ(listEntries(), (QStringList { files.file("a.png"), files.file("b.png") + QStringLiteral(" *") }));
    EXPECT_EQ(control<QComboBox>("GameCode1")->currentText(), QStringLiteral("SLUS"));
    EXPECT_EQ(control<QLineEdit>("GameCode2")->text(), QStringLiteral("00594"));
    EXPECT_TRUE(form->close()); // nothing changed: no question
}

// The window killed without closing: its list is offered back at the next start.
TEST_F(ListHistoryAndProjects, AKilledWindowComesBackWithItsList)
{
    const QString a = picture("a.png");
    const QString b = picture("b.png");
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home.file(QStringLiteral("state")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    window.setProcessEnvironment(environment);
    window.start(binDir() + QStringLiteral("/quorvel"), { a, b });
    const QString kept = dataDir() + QStringLiteral("/autosave.quorvel");
    for (int i = 0; i < 400 && !QFileInfo::exists(kept); ++i)
        QThread::msleep(25);
    ASSERT_TRUE(QFileInfo::exists(kept)) << window.readAllStandardError().constData();
    ::kill(pid_t(window.processId()), SIGKILL);
    window.waitForFinished(5000);

    ScriptedAnswers::push(true); // bring it back
    makeForm(true);
    EXPECT_EQ(listEntries(), (QStringList { a, b }));
    EXPECT_TRUE(
        messages().first().startsWith(QStringLiteral("Bestätigung: Quorvel wurde zuletzt nicht normal beendet")));
    ScriptedAnswers::push(false); // do not save it
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(QFileInfo::exists(kept)); // a normal close leaves nothing
}

// A list brought back keeps the project file it belonged to and counts as
// changed: "Save List" writes that file without asking, Undo goes back.
TEST_F(ListHistoryAndProjects, AListBroughtBackKeepsItsProjectAndCountsAsChanged)
{
    makeForm(true);
    const QString a = picture("a.png");
    const QString b = picture("b.png");
    form->addFiles({ a });
    const QString saved = files.file(QStringLiteral("manual.quorvel"));
    ScriptedAnswers::push(saved);
    key(QKeySequence(Qt::CTRL | Qt::Key_S));
    ASSERT_TRUE(QFileInfo::exists(saved));
    form->addFiles({ b });
    const QString kept = dataDir() + QStringLiteral("/autosave.quorvel");
    for (int i = 0; i < 200 && !QFileInfo::exists(kept); ++i)
        QTest::qWait(10);
    ASSERT_TRUE(QFileInfo::exists(kept));
    form.reset(); // gone without closing, as in a crash

    ScriptedAnswers::push(true); // bring it back
    makeForm(true);
    EXPECT_EQ(listEntries(), (QStringList { a, b }));
    EXPECT_TRUE(action("Undo")->isEnabled());
    key(QKeySequence(Qt::CTRL | Qt::Key_S)); // no name asked for
    EXPECT_EQ(readProject(saved).entries.size(), 2);
    EXPECT_TRUE(form->close()); // saved now: no question
    EXPECT_EQ(messages().filter(QStringLiteral("Die Änderungen an der Liste")).size(), 0);

    // Brought back again, a change is asked about before closing.
    ScriptedAnswers::reset();
    ScriptedAnswers::enable();
    makeForm(true);
    form->addFiles({ a });
    for (int i = 0; i < 200 && !QFileInfo::exists(kept); ++i)
        QTest::qWait(10);
    form.reset();
    ScriptedAnswers::push(true);
    makeForm(true);
    ScriptedAnswers::push(ScriptedAnswers::Cancel {});
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(messages().contains(QStringLiteral("Bestätigung: Die Änderungen an der Liste speichern?")));
}

// Files given on the command line make a list the user has not changed:
// closing at once asks nothing.
TEST_F(ListHistoryAndProjects, TheCommandLinesListCountsAsUnchanged)
{
    makeForm(true);
    form->openCommandLine({ picture("a.png"), picture("b.png") });
    EXPECT_EQ(listEntries().size(), 2);
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
}

TEST_F(ListHistoryAndProjects, TheLastGameCodeIsRememberedBetweenStarts)
{
    makeForm(true);
    control<QComboBox>("GameCode1")->setCurrentText(QStringLiteral("SLES"));
    control<QLineEdit>("GameCode2")->setText(QStringLiteral("12345"));
    EXPECT_TRUE(form->close());
    EXPECT_EQ(readLastGameCode(), QStringLiteral("SLES12345"));
    makeForm(true);
    EXPECT_EQ(control<QComboBox>("GameCode1")->currentText(), QStringLiteral("SLES"));
    EXPECT_EQ(control<QLineEdit>("GameCode2")->text(), QStringLiteral("12345"));
}

} // namespace
