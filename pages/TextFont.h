// The fonts and measurements of text pages.
#pragma once

#include "core/FontSpec.h"

#include <QFont>
#include <QFontMetrics>
#include <QStringView>

namespace quorvel {

// The text font: face, pixel size from the point size at 96 dpi, style bits.
QFont textFont(const FontSpec& fontSpec);

// The heading font: the text font in bold alone.
QFont headingFont(const FontSpec& fontSpec);

// The line height: the height of the text box of "ABCDE-TEST" and the section
// sign. A text box is as high as the font's ascent plus descent whatever
// characters it holds, so that is what is returned.
int textLineHeight(const QFontMetrics& metrics);

// The advance width of `text` shaped as one string. Tab characters are
// measured and drawn as a plain unmapped code, not expanded to tab stops.
int textWidth(const QFontMetrics& metrics, QStringView text);

// `text` as it is handed to the text engine (tabs replaced, see textWidth).
QString drawableText(QStringView text);

} // namespace quorvel
