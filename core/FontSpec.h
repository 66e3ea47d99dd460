// The text font as the font dialog holds it and the settings file stores it:
// face, size in points, style bits, colour (platform colour encoding) and
// character-set number.
#pragma once

#include <QString>
#include <cstdint>

namespace quorvel {

enum FontStyleBit : int {
    kFontBold = 1,
    kFontItalic = 2,
    kFontUnderline = 4,
    kFontStrikeOut = 8,
};

// Platform colour encoding: 0x00BBGGRR for a plain colour; a negative value
// names the system colour whose index is its lowest byte.
using ColorRef = std::int32_t;

constexpr ColorRef kColorWhite = 16777215;
constexpr ColorRef kColorWindowText = -16777208; // 0xFF000008
constexpr ColorRef kColorHotLight = -16777190;   // 0xFF00001A

constexpr int kScreenDpi = 96;
constexpr int kDefaultCharset = 1;

struct FontSpec {
    QString name = QStringLiteral("MS Sans Serif");
    int pointSize = 8;
    int style = 0; // FontStyleBit flags
    ColorRef color = kColorWindowText;
    int charset = kDefaultCharset;

    bool operator==(const FontSpec&) const = default;
};

// Points and pixels convert through the screen's 96 dpi, to the nearest whole number.
int pointsToPixels(int points);
int pixelsToPoints(int pixels);

} // namespace quorvel
