// The window and quorvel-cli make the same text pages from the same settings:
// the window's pages are taken from the work folder by a stand-in packer.
#include "tests/gui/MainFormFixture.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

using namespace quorvel;
using namespace quorvel::test;

namespace {

class TextPagesWindowAndCli : public MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        const QString packer = program.file(QStringLiteral("folvane.exe"));
        writeBytes(packer,
            QStringLiteral("#!/bin/sh\ncp \"$2\"/*.png '%1'/ && printf doc > DOCUMENT.DAT\n")
                .arg(windowPages.path())
                .toUtf8());
        QFile::setPermissions(packer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void createInWindow(const QString& textFile)
    {
        makeForm(true);
        fileList()->addItems({ textFile });
        control<QComboBox>("GameCode1")->setCurrentIndex(2);
        control<QLineEdit>("GameCode2")->setText(QStringLiteral("12345"));
        ScriptedAnswers::push(output.file(QStringLiteral("DOCUMENT.DAT")));
        button("CreateBtn")->click();
        EXPECT_EQ(messages(), QStringList {});
        form.reset();
        preview.reset();
    }

    // Runs the CLI into output/<name>, with `scale` as QT_SCALE_FACTOR when set.
    QString runCli(const QString& name, const QString& config, const QString& textFile, const char* scale = nullptr)
    {
        const QString pages = output.file(name);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (scale)
            environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        process.setProcessEnvironment(environment);
        process.start(binDir() + QStringLiteral("/quorvel-cli"),
            { QStringLiteral("--config"), config, QStringLiteral("--pages-only"), pages, textFile });
        EXPECT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return pages;
    }

    TempDir windowPages;
    TempDir sources;
    TempDir output;
};

TEST_F(TextPagesWindowAndCli, TheSameSettingsGiveTheSamePageFiles)
{
    QByteArray text;
    for (int i = 0; i < 30; ++i)
        text += "Line " + QByteArray::number(i) + ": The quick brown fox \x9C jumps over the lazy dog, "
            + QByteArray(40, 'W') + "\r\n";
    const QString textFile = sources.file(QStringLiteral("notes.txt"));
    writeBytes(textFile, text);

    const QByteArray configs[] = {
        "", // the default face and size
        "[Font]\nName=No Such Face\nSize=-12\nCharset=161\nStyle=3\n",
        "[Font]\nName=Times New Roman\nSize=0\nCharset=186\n[Text]\nAddFileName=0\n",
    };
    // A UTF-8 file: read as UTF-8 in the default script, in Greek when chosen.
    QByteArray utf8;
    for (int i = 0; i < 30; ++i)
        utf8 += "Zeile " + QByteArray::number(i)
            + ": Dr\xC3\xBC"
              "cke Gr\xC3\xB6\xC3\x9F"
              "enwahn \xE2\x82\xAC "
            + QByteArray(40, 'W') + "\n";
    const QString utf8File = sources.file(QStringLiteral("anleitung.txt"));
    writeBytes(utf8File, utf8);

    const std::pair<QByteArray, QString> cases[] = {
        { configs[0], textFile },
        { configs[1], textFile },
        { configs[2], textFile },
        { configs[0], utf8File },
        { configs[1], utf8File },
    };
    for (const auto& [config, file] : cases) {
        SCOPED_TRACE(config.toStdString() + " " + file.toStdString());
        QDir(windowPages.path()).removeRecursively();
        QDir().mkpath(windowPages.path());
        QDir(output.path()).removeRecursively();
        QDir().mkpath(output.path());
        QDir().mkpath(dataDir());
        const QString configPath = dataDir() + QStringLiteral("/config.dat");
        writeBytes(configPath, config);

        createInWindow(file);
        const QStringList names = QDir(windowPages.path()).entryList(QDir::Files, QDir::Name);
        ASSERT_GE(names.size(), 2);
        // The screen's scale factor changes Qt's default hinting; pages do not follow it.
        for (const char* scale : { static_cast<const char*>(nullptr), "2" }) {
            const QString cliPages
                = runCli(scale ? QStringLiteral("cli-scaled") : QStringLiteral("cli"), configPath, file, scale);
            ASSERT_EQ(QDir(cliPages).entryList(QDir::Files, QDir::Name), names);
            for (const QString& name : names)
                EXPECT_EQ(readBytes(windowPages.file(name)), readBytes(cliPages + QLatin1Char('/') + name))
                    << name.toStdString() << " scale " << (scale ? scale : "1");
        }
    }
}

} // namespace
