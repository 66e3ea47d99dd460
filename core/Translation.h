// The language of the system's own texts. The sources hold them in German,
// which the C/POSIX locale and German locales keep; a user whose messages
// locale names another language gets quorvel_<language>.qm when there is one
// (English: quorvel_en.qm), so that a sentence and the C library's reason in
// it (strerror) speak one language.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <memory>

namespace quorvel {

// The variables the C library reads for its messages, as given.
struct MessageLocale {
    QByteArray language; // LANGUAGE: a priority list such as "fr:en"
    QByteArray lcAll;
    QByteArray lcMessages;
    QByteArray lang;
    // Whether the C library's own messages (strerror) come from a catalog
    // rather than its untranslated English.
    bool libcTranslated = false;

    // The process's variables and C library; needs setlocale(LC_ALL, ""),
    // which the application's constructor does.
    static MessageLocale fromEnvironment();
};

// The languages to try, in order, as the C library's message lookup does:
// the locale is the first of LC_ALL, LC_MESSAGES, LANG that is set; under
// C or POSIX (or none) the list is empty and LANGUAGE is ignored; otherwise
// LANGUAGE's entries come first, then the locale. Each is the language part
// of a locale name ("en" for "en_GB.UTF-8"). English entries are left out
// when the C library's messages are translated: having no English catalog,
// it passed over them too (LANGUAGE=en_GB:de gives German reasons).
QStringList messageLanguages(const MessageLocale& locale);

// Where the .qm files are: beside the programs in the build tree, else
// ../share/quorvel/translations from them when installed.
QStringList translationFolders(const QString& programDir);

// The translation for `locale`: the first of its languages that is German
// (the sources' own, so none) or has a quorvel_<language>.qm in
// translationFolders. Null when the German texts stay.
std::unique_ptr<QTranslator> loadTranslation(const QString& programDir, const MessageLocale& locale);

// Installs the user's translation into the application (which must exist and
// owns it); called once at start-up. Returns its language, empty for German.
QString installTranslation(const QString& programDir);

} // namespace quorvel
