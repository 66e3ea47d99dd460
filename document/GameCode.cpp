#include "document/GameCode.h"

namespace quorvel {

const QStringList& gameCodePrefixes()
{
    static const QStringList prefixes = {
        QStringLiteral("SCUS"),
        QStringLiteral("SLUS"),
        QStringLiteral("SLES"),
        QStringLiteral("SCES"),
        QStringLiteral("SCED"),
        QStringLiteral("SLPS"),
        QStringLiteral("SLPM"),
        QStringLiteral("SCPS"),
        QStringLiteral("SLED"),
        QStringLiteral("SLPS"),
        QStringLiteral("SIPS"),
        QStringLiteral("ESPM"),
    };
    return prefixes;
}

QString gameCodePrefixesText()
{
    QStringList once = gameCodePrefixes();
    once.removeDuplicates();
    return once.join(QStringLiteral(", "));
}

bool isValidGameCode(const QString& code)
{
    if (code.size() != 9 || !gameCodePrefixes().contains(code.left(4)))
        return false;
    for (int i = 4; i < 9; ++i) {
        if (code[i] < QLatin1Char('0') || code[i] > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace quorvel
