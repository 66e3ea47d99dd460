// The layout of text lines on pages, apart from any drawing: where every
// fragment of every line stands and where the pages break. Widths come from a
// measuring callback, so the layout is the same for any font.
#pragma once

#include "core/BuildDefaults.h"

#include <QStringView>
#include <functional>
#include <vector>

namespace quorvel {

// Fragments are drawn from x = 1 and may reach x = 478, leaving the page's
// outer columns 0 and 479 free.
constexpr int kTextLeft = 1;
constexpr int kTextMaxWidth = 478;
constexpr int kTextTop = 1;

// The width in pixels of a string measured as one piece (kerning included).
using TextWidth = std::function<int(QStringView)>;

// A fragment holds at most this many code units: characters without width
// would otherwise make one as long as its line.
constexpr qsizetype kMaxFragmentLength = 2048;
// A fragment holds at most this many characters in a row that join the one
// before (combining marks, joiners, conjoining jamo); a longer run is cut
// there, so that no cluster the text engine shapes grows with the line.
constexpr qsizetype kMaxJoiningRun = 32;

// The longest prefix of `rest` a fragment may hold whatever the widths: at
// most kMaxFragmentLength code units, ending before the character that makes
// a run of joining characters longer than kMaxJoiningRun, never inside a
// surrogate pair; at least one character.
qsizetype fragmentLimit(QStringView rest);

// The number of leading characters of `rest` (not empty) that make up its next
// fragment: the longest prefix whose measured width is at most `maxWidth`,
// which is what removing one character at a time from the end finds. The
// search measures only prefixes near the page width, so a line of any length
// costs time in proportion to its length. A single character wider than
// `maxWidth` gives its length (1, or 2 for a surrogate pair): it stands alone
// on its line and is clipped. The cut never falls inside a surrogate pair,
// nor past fragmentLimit(rest).
qsizetype fittingLength(QStringView rest, const TextWidth& width, int maxWidth = kTextMaxWidth);

struct PlacedFragment {
    QStringView text; // a view into the caller's lines, or of a single space
    int y = 0; // top of its cell; x is always kTextLeft
};

struct LaidOutPage {
    bool heading = false; // the file's heading stands at (kTextLeft, kTextTop)
    std::vector<PlacedFragment> fragments;
};

struct TextLayoutParams {
    int pageHeight = kDefaultTextHeight;
    int lineHeight = 13;
    bool heading = true;
};

using PageSink = std::function<void(const LaidOutPage&)>;

// The layout fed one line at a time, or a long line piece by piece as it is
// read, for text that is read in blocks. Text handed in must stay valid until
// the page that holds its last fragment has been handed out.
class TextPageLayout {
public:
    // A line's start is laid out once this many code units of it are known:
    // the cuts in it are then those of the whole line.
    static constexpr qsizetype kLineStartLookahead = 2 * kMaxFragmentLength;

    TextPageLayout(const TextLayoutParams& params, TextWidth width, PageSink emitPage);

    // Lays out the start of a line whose end has not been read yet: places
    // the fragments that are the same whatever follows, handing out every
    // page they fill, and returns how many leading code units of `part` they
    // hold. The rest is to be handed in again with what follows, here or in
    // addLine. Memory and time thus stay linear in the line's length.
    qsizetype addLineStart(QStringView part);
    // Lays out the next line, or the rest of the line begun by addLineStart:
    // hands out every page it fills. An empty line becomes one space.
    void addLine(QStringView line);
    // Hands out the last page, which may be empty.
    void finish();

private:
    // Places the next fragment of `rest` (not empty); returns its length.
    qsizetype placeFragment(QStringView rest);

    TextLayoutParams params_;
    TextWidth width_;
    PageSink emitPage_;
    LaidOutPage page_;
    int y_ = 0;
    bool lineStarted_ = false; // addLineStart placed part of the current line
};

// Lays out `lines` and hands every page to `emitPage` as soon as it is full,
// then the last page, which may be empty; at least one page in all. An empty
// line becomes one space.
void layoutTextPages(const std::vector<QStringView>& lines, const TextLayoutParams& params, const TextWidth& width,
    const PageSink& emitPage);

} // namespace quorvel
