#include "build/TextFont.h"

#include <algorithm>

namespace quorvel {

namespace {

// Qt expands U+0009 to tab stops; U+0001 is an unmapped control code like the
// tab byte in a font's own character map.
constexpr char16_t kTab = u'\t';
constexpr char16_t kTabStandIn = u'\x01';

} // namespace

QFont textFont(const FontSpec& spec)
{
    QFont font;
    font.setFamily(spec.name);
    font.setPixelSize(std::max(1, pointsToPixels(spec.pointSize)));
    font.setBold(spec.style & kFontBold);
    font.setItalic(spec.style & kFontItalic);
    font.setUnderline(spec.style & kFontUnderline);
    font.setStrikeOut(spec.style & kFontStrikeOut);
    return font;
}

QFont headingFont(const FontSpec& spec)
{
    FontSpec bold = spec;
    bold.style = kFontBold;
    return textFont(bold);
}

int textLineHeight(const QFontMetrics& metrics)
{
    return metrics.height();
}

QString drawableText(QStringView text)
{
    QString drawable = text.toString();
    drawable.replace(QChar(kTab), QChar(kTabStandIn));
    return drawable;
}

int textWidth(const QFontMetrics& metrics, QStringView text)
{
    if (text.contains(QChar(kTab)))
        return metrics.horizontalAdvance(drawableText(text));
    return metrics.horizontalAdvance(QString::fromRawData(reinterpret_cast<const QChar*>(text.data()), text.size()));
}

} // namespace quorvel
