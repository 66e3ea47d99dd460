#include "core/Translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>

namespace quorvel {

namespace {

const QString kSourceLanguage = QStringLiteral("de");

// "en" for "en_GB.UTF-8@euro"; empty for C, POSIX and C.UTF-8.
QString languageOf(const QByteArray& localeName)
{
    QString name = QString::fromLatin1(localeName);
    for (const QChar end : { u'_', u'.', u'@' }) {
        if (const qsizetype at = name.indexOf(end); at >= 0)
            name.truncate(at);
    }
    if (name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return {};
    return name.toLower();
}

} // namespace

MessageLocale MessageLocale::fromEnvironment()
{
    MessageLocale locale { qgetenv("LANGUAGE"), qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LANG") };
    // The C locale's text is the untranslated one; LANGUAGE does not apply to it.
    if (const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr))) {
        const QByteArray untranslated = ::strerror_l(ENOENT, c);
        locale.libcTranslated = untranslated != QByteArray(std::strerror(ENOENT));
        ::freelocale(c);
    }
    return locale;
}

QStringList messageLanguages(const MessageLocale& locale)
{
    QByteArray name = locale.lcAll;
    if (name.isEmpty())
        name = locale.lcMessages;
    if (name.isEmpty())
        name = locale.lang;
    const QString own = languageOf(name);
    if (own.isEmpty())
        return {};
    QStringList languages;
    QList<QByteArray> entries = locale.language.split(':');
    entries << name;
    for (const QByteArray& entry : entries) {
        const QString language = languageOf(entry);
        if (language.isEmpty() || languages.contains(language))
            continue;
        if (locale.libcTranslated && language == QLatin1String("en"))
            continue;
        languages << language;
    }
    return languages;
}

QStringList translationFolders(const QString& programDir)
{
    return { programDir, QDir::cleanPath(programDir + QStringLiteral("/" QUORVEL_TRANSLATIONS_FROM_BIN)) };
}

std::unique_ptr<QTranslator> loadTranslation(const QString& programDir, const MessageLocale& locale)
{
    for (const QString& language : messageLanguages(locale)) {
        if (language == kSourceLanguage)
            return nullptr;
        for (const QString& folder : translationFolders(programDir)) {
            // The exact file: QTranslator::load's own fallbacks would try the
            // program "quorvel" beside it.
            const QString file = folder + QStringLiteral("/quorvel_") + language + QStringLiteral(".qm");
            auto translator = std::make_unique<QTranslator>();
            if (QFileInfo(file).isFile() && translator->load(file))
                return translator;
        }
    }
    return nullptr;
}

QString installTranslation(const QString& programDir)
{
    std::unique_ptr<QTranslator> translator = loadTranslation(programDir, MessageLocale::fromEnvironment());
    if (!translator)
        return {};
    const QString language = translator->language();
    QCoreApplication::installTranslator(translator.get());
    translator.release()->setParent(QCoreApplication::instance());
    return language;
}

} // namespace quorvel
