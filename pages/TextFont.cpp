#include "pages/TextFont.h"

#include "pages/TextLayout.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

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

int fittedFontSize(const FontSpec& fontSpec, int pageHeight)
{
    const auto lineFits = [&](int size) {
        FontSpec sized = fontSpec;
        sized.pointSize = size;
        return textLineHeight(QFontMetrics(textFont(sized))) <= pageHeight - kTextTop;
    };
    if (lineFits(fontSpec.pointSize))
        return fontSpec.pointSize;
    // Line heights grow with the size: the largest size that fits, searched
    // between 1 and the size (no size beyond kMaxFontPixels is drawn larger).
    const int sign = fontSpec.pointSize < 0 ? -1 : 1;
    int fits = 0;
    int tooLarge = int(std::min<std::int64_t>(std::abs(std::int64_t(fontSpec.pointSize)), kMaxFontPixels + 1));
    while (tooLarge - fits > 1) {
        const int middle = fits + (tooLarge - fits) / 2;
        if (lineFits(sign * middle))
            fits = middle;
        else
            tooLarge = middle;
    }
    return sign * std::max(fits, 1);
}

QString fontSizeNote(int requestedSize, int fittedSize, int pageHeight)
{
    const auto shown = [](int size) {
        return size < 0 ? QStringLiteral("%1 px").arg(-std::int64_t(size)) : QStringLiteral("%1 pt").arg(size);
    };
    return QCoreApplication::translate(
        "TextFont", "Die Schriftgröße %1 ist für Textseiten von %2 Pixel Höhe zu groß; verwendet wird %3.")
        .arg(shown(requestedSize))
        .arg(pageHeight)
        .arg(shown(fittedSize));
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

namespace {

// The width of a string without tabs, shaped as one.
int pieceWidth(const QFontMetrics& metrics, QStringView text)
{
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return isControl(c.unicode()); }))
        return metrics.horizontalAdvance(drawableText(text));
    return metrics.horizontalAdvance(QString::fromRawData(reinterpret_cast<const QChar*>(text.data()), text.size()));
}

// Walks the pieces of `text` between tabs: calls `piece(x, text)` for each
// with the x it starts at; returns the width of the whole.
template <typename Piece> int walkTabs(const QFontMetrics& metrics, QStringView text, const Piece& piece)
{
    const int stop = tabStopDistance(metrics);
    int x = 0;
    for (;;) {
        const qsizetype tab = text.indexOf(u'\t');
        const QStringView before = tab < 0 ? text : text.first(tab);
        if (!before.isEmpty()) {
            piece(x, before);
            x += pieceWidth(metrics, before);
        }
        if (tab < 0)
            return x;
        x = (std::max(x, 0) / stop + 1) * stop;
        text = text.sliced(tab + 1);
    }
}

} // namespace

int tabStopDistance(const QFontMetrics& metrics)
{
    return std::max(1, kTabStopSpaces * metrics.horizontalAdvance(QLatin1Char(' ')));
}

int textWidth(const QFontMetrics& metrics, QStringView text)
{
    if (!text.contains(u'\t'))
        return pieceWidth(metrics, text);
    return walkTabs(metrics, text, [](int, QStringView) {});
}

void drawText(QPainter& painter, const QFontMetrics& metrics, QPoint origin, QStringView text)
{
    walkTabs(metrics, text,
        [&](int x, QStringView piece) { painter.drawText(QPoint(origin.x() + x, origin.y()), drawableText(piece)); });
}

} // namespace quorvel
