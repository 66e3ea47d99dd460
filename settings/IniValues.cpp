#include "settings/IniValues.h"

#include <cstdint>

namespace quorvel {

namespace {

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Length of a hexadecimal prefix at `pos`, 0 when there is none.
qsizetype hexPrefixLength(const QString& text, qsizetype pos)
{
    const QStringView rest = QStringView(text).mid(pos);
    if (rest.startsWith(u"0x") || rest.startsWith(u"0X"))
        return 2;
    if (rest.startsWith(u'$') || rest.startsWith(u'x') || rest.startsWith(u'X'))
        return 1;
    return 0;
}

} // namespace

std::optional<int> parseIniInteger(const QString& text)
{
    qsizetype pos = 0;
    while (pos < text.size() && text.at(pos) == u' ')
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text.at(pos) == u'+' || text.at(pos) == u'-')) {
        negative = text.at(pos) == u'-';
        ++pos;
    }

    const qsizetype prefix = hexPrefixLength(text, pos);
    const int base = prefix > 0 ? 16 : 10;
    pos += prefix;
    // A decimal magnitude may reach 2^31 (for -2147483648); a hex pattern 2^32 - 1.
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
    if (pos == text.size())
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = hexDigitValue(text.at(pos));
        if (digit < 0 || digit >= base)
            return std::nullopt;
        magnitude = magnitude * std::uint64_t(base) + std::uint64_t(digit);
        if (magnitude > limit)
            return std::nullopt;
    }

    std::uint32_t pattern = std::uint32_t(magnitude);
    if (negative)
        pattern = 0u - pattern;
    return int(std::int32_t(pattern));
}

QString formatIniInteger(int value)
{
    return QString::number(value);
}

bool parseIniOnOff(const QString& text, bool current)
{
    const std::optional<int> value = parseIniInteger(text);
    return value ? *value != 0 : current;
}

QString formatIniOnOff(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace quorvel
