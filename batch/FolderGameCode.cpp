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

// Letters and digits of any script join a code to a word; anything else bounds it.
bool boundsCode(const QString& name, qsizetype at)
{
    return at < 0 || at >= name.size() || !name[at].isLetterOrNumber();
}

// The code whose prefix starts at `start`, when one does.
std::optional<QString> codeAt(const QString& name, qsizetype start)
{
    if (!boundsCode(name, start - 1) || start + 9 > name.size())
        return std::nullopt;
    QString code = name.mid(start, 4).toUpper();
    if (!gameCodePrefixes().contains(code))
        return std::nullopt;
    qsizetype at = start + 4;
    if (isSeparator(name[at]))
        ++at;
    int digits = 0;
    while (at < name.size() && digits < 5) {
        const QChar c = name[at];
        if (isAsciiDigit(c)) {
            code += c;
            ++digits;
        } else if (c == QLatin1Char('.') && digits == 3) {
            // "123.45": the dot of a disc's file name, between digits only.
            if (at + 1 >= name.size() || !isAsciiDigit(name[at + 1]))
                return std::nullopt;
        } else {
            break;
        }
        ++at;
    }
    // A sixth digit or a letter right after the code makes it another word.
    if (digits != 5 || !boundsCode(name, at))
        return std::nullopt;
    return code;
}

} // namespace

QStringList gameCodesInFolderName(const QString& name)
{
    QStringList codes;
    for (qsizetype start = 0; start + 9 <= name.size(); ++start) {
        if (const std::optional<QString> code = codeAt(name, start); code && !codes.contains(*code))
            codes << *code;
    }
    return codes;
}

std::optional<QString> gameCodeFromFolderName(const QString& name)
{
    const QStringList codes = gameCodesInFolderName(name);
    return codes.size() == 1 ? std::optional<QString>(codes.front()) : std::nullopt;
}

} // namespace quorvel
