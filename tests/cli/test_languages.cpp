// quorvel-cli's messages under the user's locale, run as a real program: the
// German sentences under C and German locales, English ones under English
// locales: the line of a skipped entry, its reasons (a missing file, an
// unknown extension, a broken PNG) and the refusal when nothing was made.
#include "tests/support/TestFiles.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <locale.h>

using namespace quorvel::test;

namespace {

// What the C library says for ENOENT under `locale`; its untranslated text
// when the locale is not generated here.
QString reasonUnder(const char* locale)
{
    locale_t handle = ::newlocale(LC_ALL_MASK, locale, locale_t(nullptr));
    if (!handle)
        handle = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const QString reason = QString::fromUtf8(::strerror_l(ENOENT, handle));
    ::freelocale(handle);
    return reason;
}

TEST(CliLanguages, MessagesAndReasonsSpeakTheLocalesLanguage)
{
    // Our own lookup of the reasons below must not see a LANGUAGE of the caller's.
    qunsetenv("LANGUAGE");
    const struct {
        const char* name;
        QStringList variables;
        bool english;
    } cases[] = {
        { "C", { "LC_ALL=C" }, false },
        { "C.UTF-8", { "LC_ALL=C.UTF-8", "LANG=en_US.UTF-8" }, false },
        { "POSIX, LANGUAGE ignored", { "LC_ALL=POSIX", "LANGUAGE=en" }, false },
        { "de_DE", { "LC_ALL=de_DE.UTF-8" }, false },
        { "de_DE by LANG", { "LANG=de_DE.UTF-8" }, false },
        { "en_US", { "LC_ALL=en_US.UTF-8" }, true },
        { "en_GB by LANG", { "LANG=en_GB.UTF-8" }, true },
        { "en_GB by LC_MESSAGES", { "LC_MESSAGES=en_GB.UTF-8", "LANG=de_DE.UTF-8" }, true },
        { "de_DE by LC_MESSAGES", { "LC_MESSAGES=de_DE.UTF-8", "LANG=en_US.UTF-8" }, false },
        { "LANGUAGE English", { "LANG=de_DE.UTF-8", "LANGUAGE=en_GB" }, true },
        // The C library has no English catalog and takes German here when it has German.
        { "LANGUAGE English, then German", { "LANG=de_DE.UTF-8", "LANGUAGE=en_GB:de" },
            reasonUnder("de_DE.UTF-8") == reasonUnder("C") },
    };
    TempDir work;
    writeBytes(work.file(QStringLiteral("broken.png")), "not a picture");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" })
            environment.remove(QString::fromLatin1(name));
        for (const QString& variable : c.variables)
            environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), work.path());
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        QProcess cli;
        cli.setProcessEnvironment(environment);
        cli.setWorkingDirectory(work.path());
        cli.start(binDir() + QStringLiteral("/quorvel-cli"),
            { QStringLiteral("--pages-only"), work.file(QString::fromLatin1(c.name)), QStringLiteral("missing.png"),
                QStringLiteral("page.xyz"), QStringLiteral("broken.png") });
        ASSERT_TRUE(cli.waitForFinished(60000));
        const QString err = QString::fromUtf8(cli.readAllStandardError());

        const bool german = !c.english;
        // The reason in our own words, so it speaks the sentence's language
        // also where the C library has no catalog (C, English).
        const QString missing = german
            ? QStringLiteral(
                "übersprungen: missing.png: Datei missing.png kann nicht geöffnet werden. Sie ist nicht vorhanden.\n")
            : QStringLiteral("skipped: missing.png: Cannot open the file missing.png. It does not exist.\n");
        const QString unknown = german
            ? QStringLiteral("übersprungen: page.xyz: Unbekannte Bilddateierweiterung (.xyz)\n")
            : QStringLiteral("skipped: page.xyz: Unknown picture file extension (.xyz)\n");
        const QString broken = german ? QStringLiteral("übersprungen: broken.png: PNG: Keine PNG-Datei\n")
                                      : QStringLiteral("skipped: broken.png: PNG: Not a PNG file\n");
        const QString nothing = german
            ? QStringLiteral("quorvel-cli: Keine Seite wurde erstellt: Jeder Eintrag wurde übersprungen.\n")
            : QStringLiteral("quorvel-cli: No page was made: every entry was skipped.\n");
        for (const QString& line : { missing, unknown, broken, nothing })
            EXPECT_TRUE(err.contains(line)) << err.toStdString();
        // Never the other language's sentence.
        EXPECT_EQ(err.contains(QLatin1String("Cannot open")), !german) << err.toStdString();
        EXPECT_EQ(err.contains(QLatin1String("kann nicht")), german) << err.toStdString();
    }
}

} // namespace
