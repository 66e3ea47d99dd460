// The fonts and measurements of text pages. The window and the CLI both draw
// through these functions, so that the same settings give the same pages in
// either, whatever the window system's font settings.
#pragma once

#include "core/FontSpec.h"

#include <QFont>
#include <QFontMetrics>
#include <QStringView>

namespace quorvel {

// The installed face that text in the face `name` is drawn in:
// - `name` itself when this system has a face of that name;
// - else its stand-in of like widths when installed: Liberation Sans for
//   "MS Sans Serif" (the default face), "Microsoft Sans Serif", "Arial" and
//   "Helvetica"; Liberation Sans Narrow for "Arial Narrow"; Liberation Serif
//   for "MS Serif", "Times New Roman" and "Times"; Liberation Mono for
//   "Courier New", "Courier" and "Lucida Console" (case is ignored);
// - else Liberation Sans, the default face's stand-in, then DejaVu Sans;
// - with none of these installed, `name`, left to fontconfig.
QString textFace(const QString& name);

// The text font: the face from textFace(), pixel height from fontPixelSize(),
// style bits. Hinting and anti-aliasing are fixed (vertical hinting, grey
// anti-aliasing) rather than taken from the screen, which differs between the
// window and the CLI.
QFont textFont(const FontSpec& fontSpec);

// The heading font: the text font in bold alone.
QFont headingFont(const FontSpec& fontSpec);

// The line height: the height of the text box of "ABCDE-TEST" and the section
// sign. A text box is as high as the font's ascent plus descent whatever
// characters it holds, so that is what is returned.
int textLineHeight(const QFontMetrics& metrics);

// The advance width of `text` shaped as one string. Control characters
// (U+0000..U+001F, U+007F..U+009F, the tab included) are measured and drawn
// as the font's glyph for a character it lacks, one glyph each: tabs are not
// expanded to tab stops, and U+009C, which ends Qt's own measuring, is a
// character like any other.
int textWidth(const QFontMetrics& metrics, QStringView text);

// `text` as it is handed to the text engine (control characters replaced,
// see textWidth).
QString drawableText(QStringView text);

} // namespace quorvel
