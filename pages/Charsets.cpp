#include "pages/Charsets.h"

#include "pages/CodePage.h"

namespace quorvel {

namespace {

using Kind = Charset::Kind;

const Charset kCharsets[] = {
    { 0, "western", { QStringLiteral("ansi") }, "Western", Kind::EightBit, "CP1252" },
    { 1, "default", {}, "Default", Kind::EightBit, "CP1252" },
    { 2, "symbol", {}, "Symbol", Kind::EightBit, "ISO-8859-1" },
    { 238, "central-european", {}, "Central European", Kind::EightBit, "CP1250" },
    { 204, "cyrillic", {}, "Cyrillic", Kind::EightBit, "CP1251" },
    { 161, "greek", {}, "Greek", Kind::EightBit, "CP1253" },
    { 162, "turkish", {}, "Turkish", Kind::EightBit, "CP1254" },
    { 177, "hebrew", {}, "Hebrew", Kind::EightBit, "CP1255" },
    { 178, "arabic", {}, "Arabic", Kind::EightBit, "CP1256" },
    { 186, "baltic", {}, "Baltic", Kind::EightBit, "CP1257" },
    { 163, "vietnamese", {}, "Vietnamese", Kind::EightBit, "CP1258" },
    { 222, "thai", {}, "Thai", Kind::EightBit, "CP874" },
    { 255, "oem", {}, "OEM/DOS", Kind::EightBit, "CP437" },
    { 128, "shift-jis", { QStringLiteral("shift_jis"), QStringLiteral("sjis"), QStringLiteral("cp932") },
        "Japanese (Shift-JIS)", Kind::DoubleByte, "CP932" },
    { 129, "hangul", { QStringLiteral("cp949") }, "Korean (Hangul)", Kind::DoubleByte, "CP949" },
    { 134, "gb2312", { QStringLiteral("cp936") }, "Chinese Simplified (GB2312)", Kind::DoubleByte, "CP936" },
    { 136, "big5", { QStringLiteral("cp950") }, "Chinese Traditional (Big5)", Kind::DoubleByte, "CP950" },
    { kUtf8Charset, "utf-8", { QStringLiteral("utf8") }, "UTF-8", Kind::Utf8, nullptr },
};

} // namespace

std::span<const Charset> charsets()
{
    return kCharsets;
}

const Charset* findCharset(int number)
{
    for (const Charset& charset : kCharsets) {
        if (charset.number == number)
            return &charset;
    }
    return nullptr;
}

std::optional<int> parseCharset(const QString& text)
{
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    if (ok)
        return number >= 0 && number <= 255 ? std::optional<int>(number) : std::nullopt;
    for (const Charset& charset : kCharsets) {
        if (text.compare(QLatin1String(charset.name), Qt::CaseInsensitive) == 0
            || charset.otherNames.contains(text, Qt::CaseInsensitive))
            return charset.number;
    }
    return std::nullopt;
}

QString charsetNamesText()
{
    // The sets people meet most first, as the help always listed them.
    QStringList parts;
    const auto add = [&](const Charset& charset) {
        parts << QStringLiteral("%1 (%2)").arg(QLatin1String(charset.name)).arg(charset.number);
    };
    for (const Kind kind : { Kind::Utf8, Kind::DoubleByte, Kind::EightBit }) {
        for (const Charset& charset : kCharsets) {
            if (charset.kind == kind)
                add(charset);
        }
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace quorvel
