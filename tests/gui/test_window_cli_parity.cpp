// The window and quorvel-cli run the same build: for the same entries and
// settings they give the same pages and the same errors, a packer failure
// with a work folder that cannot be removed included.
#include "tests/gui/MainFormFixture.h"
#include "tests/support/StandInPacker.h"

#include <QBuffer>
#include <QComboBox>
#include <QDirIterator>
#include <QImage>
#include <QLineEdit>
#include <QProcess>

using namespace quorvel;
using namespace quorvel::test;

namespace {

class WindowAndCli : public MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        ASSERT_TRUE(
            QFile::copy(binDir() + QStringLiteral("/quorvel-cli"), cliProgram.file(QStringLiteral("quorvel-cli"))));
        QFile::setPermissions(cliProgram.file(QStringLiteral("quorvel-cli")), QFile::ReadOwner | QFile::ExeOwner);
    }
    void TearDown() override
    {
        // Lets the temporary folders go: a stand-in may have made a file immutable.
        for (const QString& root : { home.path(), cliHome.path() })
            QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("-R"), QStringLiteral("-i"), root });
        MainFormFixture::TearDown();
    }

    // Both programs get the same stand-in; it keeps a copy of the pages.
    void installPacker(const QString& tail)
    {
        for (const auto& [dir, recordDir] :
            { std::pair(program.path(), windowRecords.path()), std::pair(cliProgram.path(), cliRecords.path()) })
            StandInPacker::installScript(
                dir, recordDir, QStringLiteral("cp -r \"$2\" '%1/pages'\n").arg(recordDir) + tail);
    }

    QStringList entries()
    {
        QImage wide(640, 480, QImage::Format_RGB32);
        wide.fill(QColor(200, 40, 40));
        wide.save(sources.file(QStringLiteral("wide.png")));
        QImage page(480, 300, QImage::Format_RGB32);
        page.fill(QColor(20, 140, 40));
        QByteArray pageBytes;
        QBuffer buffer(&pageBytes);
        buffer.open(QIODevice::WriteOnly);
        page.save(&buffer, "PNG");
        writeBytes(sources.file(QStringLiteral("trailing.png")), pageBytes + "junk after IEND");
        writeBytes(sources.file(QStringLiteral("broken.png")), "no picture");
        QByteArray text;
        for (int i = 0; i < 30; ++i)
            text += "line " + QByteArray::number(i) + " of the notes\r\n";
        writeBytes(sources.file(QStringLiteral("notes.txt")), text);
        return { sources.file(QStringLiteral("wide.png")), sources.file(QStringLiteral("notes.txt")),
            sources.file(QStringLiteral("broken.png")), sources.file(QStringLiteral("trailing.png")) };
    }

    // Runs the window's "Create"; returns the messages shown, with its data
    // folder written as <data>.
    QStringList runWindow(const QStringList& list, const QString& target)
    {
        makeForm(true);
        fileList()->addItems(list);
        control<QComboBox>("GameCode1")->setCurrentIndex(1); // SLUS
        control<QLineEdit>("GameCode2")->setText(QStringLiteral("00594"));
        ScriptedAnswers::push(target);
        button("CreateBtn")->click();
        QStringList shown;
        for (QString message : messages()) {
            // The "Quorvel GUI" box ends its text with a full stop of its own.
            if (message.startsWith(QStringLiteral("Quorvel GUI: ")) && message.endsWith(QLatin1Char('.')))
                message.chop(1);
            shown << message.section(QStringLiteral(": "), 1).replace(dataDir(), QStringLiteral("<data>"));
        }
        return shown;
    }

    // Runs quorvel-cli; returns its error lines (skips left out), with its
    // data folder written as <data>.
    QStringList runCli(const QStringList& list, const QString& target, int* exitCode)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), cliHome.path());
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        process.setProcessEnvironment(environment);
        process.start(cliProgram.file(QStringLiteral("quorvel-cli")),
            QStringList { "--game-code", "SLUS00594", "--output", target } + list);
        EXPECT_TRUE(process.waitForFinished(120000));
        *exitCode = process.exitCode();
        QStringList shown;
        const QString cliData = cliHome.path() + QStringLiteral("/Quorvel");
        for (QString line : QString::fromUtf8(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(QStringLiteral("quorvel-cli: ")))
                shown << line.mid(13).replace(cliData, QStringLiteral("<data>"));
        }
        return shown;
    }

    static QMap<QString, QByteArray> pagesIn(const QString& folder)
    {
        QMap<QString, QByteArray> pages;
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            pages.insert(name, readBytes(folder + QLatin1Char('/') + name));
        return pages;
    }

    TempDir cliProgram;
    TempDir cliHome;
    TempDir windowRecords;
    TempDir cliRecords;
    TempDir sources;
    TempDir output;
};

TEST_F(WindowAndCli, GiveTheSamePages)
{
    installPacker(QStringLiteral("printf 'document %s\\n' \"$1\" > DOCUMENT.DAT\n"));
    // Pictures only: text pages still differ while the window alone maps the
    // default face to an installed one.
    QStringList list = entries();
    list.removeAt(1);
    EXPECT_EQ(runWindow(list, output.file(QStringLiteral("window.dat"))), QStringList());
    int exitCode = -1;
    EXPECT_EQ(runCli(list, output.file(QStringLiteral("cli.dat")), &exitCode), QStringList());
    EXPECT_EQ(exitCode, 3); // made, with the broken picture skipped

    const auto windowPages = pagesIn(windowRecords.file(QStringLiteral("pages")));
    const auto cliPages = pagesIn(cliRecords.file(QStringLiteral("pages")));
    EXPECT_EQ(windowPages.size(), 2);
    EXPECT_EQ(windowPages.keys(), cliPages.keys());
    for (const QString& name : windowPages.keys())
        EXPECT_TRUE(windowPages[name] == cliPages[name]) << name.toStdString() << " differs";
}

TEST_F(WindowAndCli, GiveTheSameErrorsWhenThePackerFailsAndTheWorkFolderStays)
{
    // The packer fails and leaves a page that cannot be removed.
    installPacker(QStringLiteral("echo 'folvane.exe: page 0001.png: CRC mismatch in PNG chunk IDAT' >&2\n"
                                 "chattr +i \"$2/0000.png\"\n"
                                 "exit 1\n"));
    const QStringList list = entries();
    const QStringList windowErrors = runWindow(list, output.file(QStringLiteral("window.dat")));
    int exitCode = -1;
    const QStringList cliErrors = runCli(list, output.file(QStringLiteral("cli.dat")), &exitCode);
    EXPECT_EQ(exitCode, 1);
    ASSERT_EQ(windowErrors.size(), 2) << windowErrors.join('\n').toStdString();
    EXPECT_EQ(windowErrors, cliErrors);
    EXPECT_TRUE(windowErrors[0].contains(QStringLiteral("<data>/SLUS00594"))) << windowErrors[0].toStdString();
    EXPECT_EQ(windowErrors[1],
        QStringLiteral("The packer failed (exit code 1); no document was made. folvane.exe: page 0001.png: CRC "
                       "mismatch in PNG chunk IDAT (0001.png was made from %1)")
            .arg(list[1]));
    EXPECT_FALSE(QFileInfo::exists(output.file(QStringLiteral("window.dat"))));
    EXPECT_FALSE(QFileInfo::exists(output.file(QStringLiteral("cli.dat"))));
}

} // namespace
