// The hint for a text file read in an 8-bit character set whose bytes look
// like UTF-8: it is laid out as asked, but the user hears that another
// character set would read it as written. The CLI prints the note, the
// window shows it at the entry.
#pragma once

#include <QByteArrayView>
#include <QString>

namespace quorvel {

// True when `bytes` are valid UTF-8 and hold at least one character beyond
// ASCII. With `complete` false (the start of a longer file) a character cut
// at the end does not count against it.
bool looksLikeUtf8(QByteArrayView bytes, bool complete = true);

// How much of a text file the hint looks at.
constexpr qsizetype kUtf8HintBytes = 64 * 1024;

// "notes.txt looks like UTF-8; --charset utf-8 reads it so", for `name` as
// the user knows it.
QString utf8Note(const QString& name);

// The note for the text file at `path` when `charset` (a FontSpec character
// set) is an 8-bit one and the file's start looks like UTF-8; empty
// otherwise, also when the file cannot be read (the page maker says why).
QString utf8NoteForFile(const QString& path, int charset);

} // namespace quorvel
