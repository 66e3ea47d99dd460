#include "core/DisplayText.h"

#include <algorithm>
#include <cstdint>

namespace quorvel {

namespace {

bool needsEscape(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

// The length of the valid UTF-8 sequence at `i`, or 0 when the byte there
// starts none (overlong forms, surrogates and values past U+10FFFF included).
qsizetype utf8SequenceLength(const QByteArray& bytes, qsizetype i)
{
    const auto at = [&](qsizetype k) { return k < bytes.size() ? std::uint8_t(bytes[k]) : 0u; };
    const unsigned lead = at(i);
    const auto continuation = [&](qsizetype k) { return (at(k) & 0xc0) == 0x80; };
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf)
        return continuation(i + 1) ? 2 : 0;
    if (lead >= 0xe0 && lead <= 0xef) {
        const unsigned second = at(i + 1);
        const bool ok = (lead == 0xe0 ? second >= 0xa0 : true) && (lead == 0xed ? second < 0xa0 : true);
        return ok && continuation(i + 1) && continuation(i + 2) ? 3 : 0;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        const unsigned second = at(i + 1);
        const bool ok = (lead == 0xf0 ? second >= 0x90 : true) && (lead == 0xf4 ? second < 0x90 : true);
        return ok && continuation(i + 1) && continuation(i + 2) && continuation(i + 3) ? 4 : 0;
    }
    return 0;
}

} // namespace

QString displayText(const QString& text)
{
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return needsEscape(c.unicode()); }))
        return text;
    QString shown;
    shown.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!needsEscape(u)) {
            shown += c;
            continue;
        }
        switch (u) {
        case u'\n':
            shown += QLatin1String("\\n");
            break;
        case u'\r':
            shown += QLatin1String("\\r");
            break;
        case u'\t':
            shown += QLatin1String("\\t");
            break;
        default:
            shown += u > 0xff ? QStringLiteral("\\u%1").arg(unsigned(u), 4, 16, QLatin1Char('0'))
                              : QStringLiteral("\\x%1").arg(unsigned(u), 2, 16, QLatin1Char('0'));
        }
    }
    return shown;
}

QString displayBytes(const QByteArray& bytes)
{
    QString shown;
    qsizetype validStart = 0;
    const auto flushValid = [&](qsizetype end) {
        if (end > validStart)
            shown += displayText(QString::fromUtf8(bytes.constData() + validStart, end - validStart));
    };
    for (qsizetype i = 0; i < bytes.size();) {
        if (const qsizetype length = utf8SequenceLength(bytes, i); length > 0) {
            i += length;
            continue;
        }
        flushValid(i);
        shown += QStringLiteral("\\x%1").arg(unsigned(std::uint8_t(bytes[i])), 2, 16, QLatin1Char('0'));
        validStart = ++i;
    }
    flushValid(bytes.size());
    return shown;
}

} // namespace quorvel
