// The language of the system's own texts: which locale variables decide, as
// the C library's message lookup does, and where the translation is found.
#include "core/Translation.h"
#include "tests/support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

TEST(Translation, LanguagesFollowTheCLibrarysOrderOfVariables)
{
    const struct {
        const char* name;
        MessageLocale locale;
        QStringList languages;
    } cases[] = {
        { "nothing set", {}, {} },
        { "C", { {}, "C", {}, {} }, {} },
        { "C.UTF-8", { {}, "C.UTF-8", {}, {} }, {} },
        { "POSIX", { {}, {}, {}, "POSIX" }, {} },
        { "German", { {}, "de_DE.UTF-8", {}, {} }, { "de" } },
        { "English (US)", { {}, "en_US.UTF-8", {}, {} }, { "en" } },
        { "English (GB) by LANG", { {}, {}, {}, "en_GB.UTF-8" }, { "en" } },
        { "a modifier", { {}, {}, {}, "en_IE.UTF-8@euro" }, { "en" } },
        { "LC_ALL before LC_MESSAGES", { {}, "de_DE.UTF-8", "en_US.UTF-8", {} }, { "de" } },
        { "LC_MESSAGES before LANG", { {}, {}, "de_DE.UTF-8", "en_US.UTF-8" }, { "de" } },
        { "LANGUAGE first", { "en_GB:fr", {}, {}, "de_DE.UTF-8" }, { "en", "fr", "de" } },
        { "LANGUAGE ignored under C", { "en", "C", {}, {} }, {} },
        { "LANGUAGE ignored under C by LANG", { "en", {}, {}, "C.UTF-8" }, {} },
        // German reasons from the C library: it passed over English, so do we.
        { "English passed over", { "en_GB:de", {}, {}, "de_DE.UTF-8", true }, { "de" } },
        { "English locale, LANGUAGE German", { "de", "en_US.UTF-8", {}, {}, true }, { "de" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messageLanguages(c.locale), c.languages);
    }
}

TEST(Translation, EnglishIsFoundBesideTheProgramsAndWhereItIsInstalled)
{
    const MessageLocale english { {}, {}, {}, "en_GB.UTF-8" };
    const std::unique_ptr<QTranslator> built = loadTranslation(binDir(), english);
    ASSERT_TRUE(built) << "no quorvel_en.qm in " << binDir().toStdString();
    EXPECT_EQ(built->translate("Dialogs", "Fehler"), QStringLiteral("Error"));

    // The installed layout: bin/ and share/quorvel/translations/.
    TempDir prefix;
    ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("share/quorvel/translations")));
    const QString installedBin = prefix.file(QStringLiteral("bin"));
    // The program beside it must not be taken for a translation.
    writeBytes(installedBin + QStringLiteral("/quorvel"),
        QByteArray("\x7f"
                   "ELF",
            4));
    EXPECT_FALSE(loadTranslation(installedBin, english));
    ASSERT_TRUE(QFile::copy(binDir() + QStringLiteral("/quorvel_en.qm"),
        prefix.file(QStringLiteral("share/quorvel/translations/quorvel_en.qm"))));
    const std::unique_ptr<QTranslator> installed = loadTranslation(installedBin, english);
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->translate("FileIO", "Datei %1 kann nicht geöffnet werden. %2"),
        QStringLiteral("Cannot open the file %1. %2"));

    // German, C and a language without a translation keep the source texts.
    EXPECT_FALSE(loadTranslation(binDir(), { {}, "de_DE.UTF-8", {}, {} }));
    EXPECT_FALSE(loadTranslation(binDir(), { {}, "C.UTF-8", {}, {} }));
    EXPECT_FALSE(loadTranslation(binDir(), { {}, "fr_FR.UTF-8", {}, {} }));
    // A language without one falls through to the next of LANGUAGE.
    EXPECT_TRUE(loadTranslation(binDir(), { "fr:en", {}, {}, "fr_FR.UTF-8" }));
}

TEST(Translation, EveryTextOfTheEnglishFileIsTranslated)
{
    // After lupdate has added a new German text, the file must not ship it untranslated.
    QFile file(sourceDir() + QStringLiteral("/translations/quorvel_en.ts"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString source;
    int messages = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            const bool unfinished = xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
            const QString translation = xml.readElementText();
            EXPECT_FALSE(unfinished || translation.isEmpty()) << source.toStdString();
            ++messages;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(messages, 0);
}

} // namespace
