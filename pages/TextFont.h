// The fonts and measurements of text pages. The window and the CLI both draw
// through these functions, so that the same settings give the same pages in
// either, whatever the window system's font settings.
#pragma once

#include "core/FontSpec.h"

#include <QFont>
#include <QFontMetrics>
#include <QPoint>
#include <QStringView>

class QPainter;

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

// The font size (see FontSpec: points, or negative pixels) that text in
// `fontSpec` is drawn at on pages `pageHeight` high: its own size when a line
// of it fits the page below the top row (line height at most pageHeight - 1),
// else the largest size of the same unit that does, at least 1. The window,
// the CLI, config.dat's reading and the text pages all decide by this.
int fittedFontSize(const FontSpec& fontSpec, int pageHeight);

// The note to show when fittedFontSize changed a size: which size was asked
// for, which is used and why.
QString fontSizeNote(int requestedSize, int fittedSize, int pageHeight);

// The line height: the height of the text box of "ABCDE-TEST" and the section
// sign. A text box is as high as the font's ascent plus descent whatever
// characters it holds, so that is what is returned.
int textLineHeight(const QFontMetrics& metrics);

// Tab stops stand this many space widths apart, from the start of a string.
constexpr int kTabStopSpaces = 8;

// The distance of the tab stops: kTabStopSpaces space widths (at least 1).
int tabStopDistance(const QFontMetrics& metrics);

// The advance width of `text`. A tab is blank space up to the next tab stop
// (see tabStopDistance); the pieces between tabs are each shaped as one
// string. Other control characters (U+0000..U+001F, U+007F..U+009F) are
// measured and drawn as the font's glyph for a character it lacks, one glyph
// each; U+009C, which ends Qt's own measuring, is a character like any other.
int textWidth(const QFontMetrics& metrics, QStringView text);

// `text` as it is handed to the text engine: every control character
// replaced by the stand-in for a missing glyph. drawText hands the pieces
// between tabs; a tab here becomes such a stand-in too.
QString drawableText(QStringView text);

// Draws `text` with the painter's font (whose metrics are `metrics`) from
// `origin` (left end of the baseline), tabs as blank space up to the next
// stop, as textWidth measures it.
void drawText(QPainter& painter, const QFontMetrics& metrics, QPoint origin, QStringView text);

} // namespace quorvel
