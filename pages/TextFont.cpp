#include "pages/TextFont.h"

#include <QFontDatabase>
#include <QStringList>
#include <algorithm>

namespace quorvel {

namespace {

// Every control character is handed to the text engine as U+0001, which text
// fonts leave unmapped: the engine then draws and measures the font's own
// glyph for a missing character, and neither expands it (tab), ends a
// paragraph at it (U+001C..U+001F, U+0085) nor stops measuring at it (U+009C).
constexpr char16_t kControlStandIn = u'\x01';

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

struct FaceStandIn {
    const char* face;
    const char* standIn;
};

constexpr const char* kDefaultStandIn = "Liberation Sans";
constexpr const char* kLastResort = "DejaVu Sans";

constexpr FaceStandIn kFaceStandIns[] = {
    { "MS Sans Serif", kDefaultStandIn },
    { "Microsoft Sans Serif", kDefaultStandIn },
    { "Arial", kDefaultStandIn },
    { "Helvetica", kDefaultStandIn },
    { "Arial Narrow", "Liberation Sans Narrow" },
    { "MS Serif", "Liberation Serif" },
    { "Times New Roman", "Liberation Serif" },
    { "Times", "Liberation Serif" },
    { "Courier New", "Liberation Mono" },
    { "Courier", "Liberation Mono" },
    { "Lucida Console", "Liberation Mono" },
};

} // namespace

QString textFace(const QString& name)
{
    const QStringList installed = QFontDatabase::families();
    const auto have = [&installed](const QString& face) { return installed.contains(face, Qt::CaseInsensitive); };
    if (have(name))
        return name;
    for (const FaceStandIn& entry : kFaceStandIns) {
        if (name.compare(QLatin1String(entry.face), Qt::CaseInsensitive) == 0 && have(QLatin1String(entry.standIn)))
            return QLatin1String(entry.standIn);
    }
    for (const char* fallback : { kDefaultStandIn, kLastResort }) {
        if (have(QLatin1String(fallback)))
            return QLatin1String(fallback);
    }
    return name;
}

QFont textFont(const FontSpec& fontSpec)
{
    QFont font;
    font.setFamily(textFace(fontSpec.name));
    font.setPixelSize(fontPixelSize(fontSpec.pointSize));
    font.setHintingPreference(QFont::PreferVerticalHinting);
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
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
    for (QChar& c : drawable) {
        if (isControl(c.unicode()))
            c = QChar(kControlStandIn);
    }
    return drawable;
}

int textWidth(const QFontMetrics& metrics, QStringView text)
{
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return isControl(c.unicode()); }))
        return metrics.horizontalAdvance(drawableText(text));
    return metrics.horizontalAdvance(QString::fromRawData(reinterpret_cast<const QChar*>(text.data()), text.size()));
}

} // namespace quorvel
