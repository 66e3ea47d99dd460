#include "batch/FolderGameCode.h"

#include "document/GameCode.h"

namespace quorvel {

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char(' ');
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

std::optional<QString> gameCodeFromFolderName(const QString& name)
{
    if (name.size() < 9)
        return std::nullopt;
    QString code = name.left(4).toUpper();
    if (!gameCodePrefixes().contains(code))
        return std::nullopt;
    qsizetype at = 4;
    if (isSeparator(name[at]))
        ++at;
    bool dotSeen = false;
    int digits = 0;
    while (at < name.size() && digits < 5) {
        const QChar c = name[at];
        if (isAsciiDigit(c)) {
            code += c;
            ++digits;
        } else if (c == QLatin1Char('.') && !dotSeen && digits > 0 && at + 1 < name.size()
            && isAsciiDigit(name[at + 1])) {
            dotSeen = true; // "005.94": the dot of a disc's file name
        } else {
            break;
        }
        ++at;
    }
    // A sixth digit or a letter right after the code makes it another name.
    if (digits != 5 || (at < name.size() && name[at].isLetterOrNumber()))
        return std::nullopt;
    return code;
}

} // namespace quorvel
