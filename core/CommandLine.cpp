#include "core/CommandLine.h"

#include "core/Version.h"

#include <QStringList>

namespace quorvel {

void addHelpAndVersionOptions(QCommandLineParser& parser)
{
    parser.addOption(
        QCommandLineOption({ QStringLiteral("h"), QStringLiteral("help") }, QStringLiteral("show this text")));
    parser.addOption(
        QCommandLineOption({ QStringLiteral("v"), QStringLiteral("version") }, QStringLiteral("show the version")));
}

QString commandLineError(const QCommandLineParser& parser)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        // The parser keeps names without dashes; one letter was a short option.
        const QString& name = unknown.first();
        return QStringLiteral("unknown option: %1%2").arg(name.size() == 1 ? "-" : "--", name);
    }
    QString message = parser.errorText();
    if (message.endsWith(QLatin1Char('.')))
        message.chop(1);
    if (!message.isEmpty())
        message[0] = message[0].toLower();
    return message;
}

QString commandLineHelp(const QCommandLineParser& parser, const QString& usage, const QString& notes)
{
    const QString text = parser.helpText();
    return usage + text.mid(text.indexOf(QLatin1Char('\n')) + 1) + notes;
}

QString versionLine(const QString& program)
{
    return program + QLatin1Char(' ') + QLatin1String(kVersion);
}

} // namespace quorvel
