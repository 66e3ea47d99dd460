// The text font as the font dialog holds it and the settings file stores it:
// face, size, style bits, colour (platform colour encoding) and character-set
// number. A positive size is in points, a negative one a height in pixels
// (-8 is 8 px), as settings files write it.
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
constexpr ColorRef kColorHotLight = -16777190; // 0xFF00001A

constexpr int kScreenDpi = 96;
constexpr int kDefaultCharset = 1;
constexpr int kDefaultFontSize = 8; // points
// Text larger than this many pixels is drawn at this height; the tallest page
// is 480 pixels.
constexpr int kMaxFontPixels = 2000;

struct FontSpec {
    QString name = QStringLiteral("MS Sans Serif");
    int pointSize = kDefaultFontSize; // points; negative: pixels
    int style = 0; // FontStyleBit flags
    ColorRef color = kColorWindowText;
    int charset = kDefaultCharset;

    bool operator==(const FontSpec&) const = default;
};

// Points and pixels convert through the screen's 96 dpi, to the nearest whole number.
int pointsToPixels(int points);
int pixelsToPoints(int pixels);

// The pixel height of a font size (see FontSpec): points through 96 dpi, the
// pixel height of a negative size, the default size for 0; always within
// 1..kMaxFontPixels.
int fontPixelSize(int size);

} // namespace quorvel
