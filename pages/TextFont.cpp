#include "pages/TextFont.h"

#include <algorithm>

namespace quorvel {

namespace {

// Qt expands U+0009 to tab stops; U+0001 is an unmapped control code like the
// tab byte in a font's own character map.
constexpr char16_t kTab = u'\t';
constexpr char16_t kTabStandIn = u'\x01';

} // namespace

QFont textFont(const FontSpec& fontSpec)
{
    QFont font;
    font.setFamily(fontSpec.name);
    font.setPixelSize(std::max(1, pointsToPixels(fontSpec.pointSize)));
    font.setBold(fontSpec.style & kFontBold);
    font.setItalic(fontSpec.style & kFontItalic);
    font.setUnderline(fontSpec.style & kFontUnderline);
    font.setStrikeOut(fontSpec.style & kFontStrikeOut);
    return font;
}

QFont headingFont(const FontSpec& fontSpec)
{
    FontSpec bold = fontSpec;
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
