// "Create": the whole build from the list to the saved document, against a
// scripted stand-in packer and against the real one.
#include "document/DocumentBuild.h"
#include "tests/gui/MainFormFixture.h"
#include "tests/support/StandInPacker.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>

using namespace quorvel;
using namespace quorvel::test;

namespace {

class CreateCommand : public MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        StandInPacker::install(program.path(), records.path());
    }

    QString picture(const QString& name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 40));
        const QString path = sources.file(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    QString textFile(const QString& name, const QByteArray& bytes)
    {
        writeBytes(sources.file(name), bytes);
        return sources.file(name);
    }
    TMainForm& windowWith(const QStringList& entries, const QString& code = QStringLiteral("12345"))
    {
        TMainForm& window = makeForm(true);
        fileList()->addItems(entries);
        control<QComboBox>("GameCode1")->setCurrentIndex(2); // SLES
        control<QLineEdit>("GameCode2")->setText(code);
        return window;
    }
    QStringList recorded(const char* what) { return StandInPacker::recorded(records.path(), what); }
    QString document() const { return dataDir() + QStringLiteral("/DOCUMENT.DAT"); }
    void expectUnlocked(TMainForm& window)
    {
        EXPECT_TRUE(window.isEnabled());
        EXPECT_TRUE(control<QLabel>("Panel1")->isHidden());
        EXPECT_TRUE(control<QProgressBar>("ProgressBar")->isHidden());
    }

    TempDir records;
    TempDir sources;
    TempDir output;
};

TEST_F(CreateCommand, RefusesAnEmptyListFirstThenAnIncompleteGameCode)
{
    TMainForm& window = windowWith({}, QStringLiteral("12"));
    button("CreateBtn")->click();
    fileList()->addItems({ picture("a.png", { 640, 480 }) });
    button("CreateBtn")->click();
    EXPECT_EQ(messages(),
        (QStringList { QStringLiteral("Fehler: Please add files first!"),
            QStringLiteral("Fehler: Please enter the Game Code that used in the Game "
                           "the Document is for!") }));
    EXPECT_TRUE(recorded("args").isEmpty());
    EXPECT_TRUE(window.isEnabled());
    EXPECT_TRUE(control<QProgressBar>("ProgressBar")->isVisible()); // as at start: a refusal changes nothing
}

TEST_F(CreateCommand, BuildsPagesInListOrderRunsThePackerAndMovesTheDocument)
{
    QDir(dataDir()).mkpath(QStringLiteral("SLES12345"));
    writeBytes(dataDir() + QStringLiteral("/SLES12345(1)"), "a file");
    QDir(dataDir()).mkpath(QStringLiteral("SLES12345(2)"));
    const QString target = output.file(QStringLiteral("DOCUMENT.DAT"));
    writeBytes(target, "older document");

    QByteArray lines;
    for (int i = 0; i < 40; ++i)
        lines += "line " + QByteArray::number(i) + "\r\n";
    TMainForm& window = windowWith({ picture("wide.png", { 640, 480 }), textFile("notes.TXT", lines),
        sources.file("missing.png"), picture("page.png", { 480, 300 }) });
    ScriptedAnswers::push(target);
    button("CreateBtn")->click();

    EXPECT_EQ(messages(), QStringList {});
    EXPECT_EQ(recorded("args"), (QStringList { "SLES12345", "SLES12345(3)" }));
    EXPECT_EQ(recorded("cwd"), QStringList { dataDir() });
    const QStringList pages = recorded("listing");
    ASSERT_GE(pages.size(), 4);
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_EQ(pages[i], QStringLiteral("%1.png").arg(i, 4, 10, QLatin1Char('0')));
    EXPECT_FALSE(QFileInfo::exists(dataDir() + QStringLiteral("/SLES12345(3)")));
    EXPECT_EQ(readBytes(target), QByteArray("document SLES12345\n"));
    EXPECT_FALSE(QFileInfo::exists(document()));
    EXPECT_EQ(control<QProgressBar>("ProgressBar")->maximum(), 4 * 1000); // steps within each entry
    // The skipped picture keeps the strip shown, with the counts.
    EXPECT_TRUE(window.isEnabled());
    EXPECT_TRUE(control<QLabel>("Panel1")->isHidden());
    EXPECT_EQ(control<QProgressBar>("ProgressBar")->text(),
        QStringLiteral("%1 Seiten erstellt, 1 Eintrag übersprungen; gespeichert unter %2")
            .arg(pages.size())
            .arg(target));
}

TEST_F(CreateCommand, ACancelledSaveKeepsTheDocumentAndAPackerThatWritesNothingIsAFailure)
{
    TMainForm& window = windowWith({ picture("a.png", { 100, 100 }) });
    ScriptedAnswers::push(ScriptedAnswers::Cancel {});
    button("CreateBtn")->click();
    EXPECT_EQ(readBytes(document()), QByteArray("document SLES12345\n"));
    // The strip says where the document stayed.
    EXPECT_EQ(
        control<QProgressBar>("ProgressBar")->text(), QStringLiteral("1 Seite; das Dokument blieb in ") + document());

    StandInPacker::install(program.path(), records.path(), StandInPacker::Behaviour::WriteNothing);
    button("CreateBtn")->click(); // no save dialog may run: none is scripted
    EXPECT_EQ(messages(),
        QStringList { QStringLiteral("Quorvel GUI: The packer wrote no DOCUMENT.DAT; no document was made.") });
    EXPECT_EQ(readBytes(document()), QByteArray("document SLES12345\n"));
    expectUnlocked(window);
}

TEST_F(CreateCommand, APackerThatFailsMakesNoDocumentAndOffersNoSave)
{
    StandInPacker::install(program.path(), records.path(), StandInPacker::Behaviour::ExitWithError);
    TMainForm& window = windowWith({ picture("a.png", { 100, 100 }) });
    button("CreateBtn")->click();
    EXPECT_EQ(messages(),
        QStringList { QStringLiteral("Quorvel GUI: The packer failed (exit code 3); no document was made.") });
    EXPECT_FALSE(QFileInfo::exists(dataDir() + QStringLiteral("/SLES12345")));
    expectUnlocked(window);
}

TEST_F(CreateCommand, SavingOntoTheDocumentItselfKeepsIt)
{
    windowWith({ picture("a.png", { 100, 100 }) });
    ScriptedAnswers::push(dataDir() + QStringLiteral("/DOCUMENT.DAT"));
    button("CreateBtn")->click();
    EXPECT_EQ(messages(), QStringList {});
    EXPECT_EQ(readBytes(document()), QByteArray("document SLES12345\n"));
}

TEST_F(CreateCommand, AFailedMoveIsReportedAndTheDocumentStays)
{
    windowWith({ picture("a.png", { 100, 100 }) });
    ScriptedAnswers::push(output.file(QStringLiteral("no-such-folder/DOCUMENT.DAT")));
    button("CreateBtn")->click();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().first().contains(QStringLiteral("no-such-folder"))) << messages().first().toStdString();
    EXPECT_EQ(readBytes(document()), QByteArray("document SLES12345\n"));
}

TEST_F(CreateCommand, AnUnreadableTextFileEndsTheBuildAndKeepsTheWorkFolder)
{
    const QString missing = sources.file(QStringLiteral("gone.txt"));
    TMainForm& window = windowWith({ picture("a.png", { 100, 100 }), missing });
    button("CreateBtn")->click();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(
        messages().first().startsWith(QStringLiteral("Quorvel GUI: Datei %1 kann nicht geöffnet werden.").arg(missing)))
        << messages().first().toStdString();
    EXPECT_TRUE(recorded("args").isEmpty());
    EXPECT_TRUE(QFileInfo::exists(dataDir() + QStringLiteral("/SLES12345/0000.png")));
    expectUnlocked(window);
}

TEST_F(CreateCommand, TheRealPackerMakesADocumentWhosePagesComeBackOut)
{
    for (const char* name : { "folvane.exe", "cygwin1.dll" }) {
        QFile::remove(program.file(QLatin1String(name)));
        ASSERT_TRUE(QFile::copy(binDir() + QLatin1Char('/') + QLatin1String(name), program.file(QLatin1String(name))));
    }
    const QString copied = picture("page.png", { 480, 200 });
    windowWith({ picture("big.png", { 960, 540 }), copied });
    const QString target = output.file(QStringLiteral("DOCUMENT.DAT"));
    ScriptedAnswers::push(target);
    button("CreateBtn")->click();
    ASSERT_EQ(messages(), QStringList {});

    const QString pages = output.file(QStringLiteral("pages"));
    QProcess extract;
    extract.start(program.file(QStringLiteral("folvane.exe")), { QStringLiteral("--extract"), target, pages });
    ASSERT_TRUE(extract.waitForFinished(30000));
    ASSERT_EQ(extract.exitCode(), 0) << extract.readAllStandardError().toStdString();
    EXPECT_EQ(QImage(pages + QStringLiteral("/0000.png")).size(), QSize(480, 270));
    EXPECT_EQ(readBytes(pages + QStringLiteral("/0001.png")), readBytes(copied));
}

} // namespace
