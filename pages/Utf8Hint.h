// Text files in UTF-8 while the script is the default 8-bit one: such a file
// is read as UTF-8 (the platform writes every new text file so) unless the
// script was chosen explicitly, and the user hears which way it was read.
// With an explicitly chosen 8-bit script the file is laid out as asked, and
// the hint says that another character set would read it as written. The
// CLI prints the notes, the window shows them at the entry.
#pragma once

#include "pages/TextPages.h"

#include <QByteArrayView>
#include <QString>

namespace quorvel {

// True when `bytes` are valid UTF-8 and hold at least one character beyond
// ASCII. With `complete` false (the start of a longer file) a character cut
// at the end does not count against it.
bool looksLikeUtf8(QByteArrayView bytes, bool complete = true);

// How much of a text file the hint looks at.
constexpr qsizetype kUtf8HintBytes = 64 * 1024;

// True when the bytes start with the UTF-8 byte-order mark EF BB BF.
bool startsWithUtf8Bom(QByteArrayView bytes);

// True when the text file at `path` is to be read as UTF-8 rather than in
// the default script: it starts with a UTF-8 byte-order mark, or the whole
// file is valid UTF-8 holding a character beyond ASCII. Read in blocks;
// false when the file cannot be read (the page maker says why).
bool isUtf8TextFile(const QString& path);

// The same for a text held in memory.
bool isUtf8Text(QByteArrayView bytes);

// True when `options` leave the choice to the file: the script is the
// default one and was not chosen explicitly.
bool detectsUtf8(const TextPageOptions& options);

// `options` with the script a text file is read in: UTF-8 for a file that
// isUtf8TextFile when detectsUtf8(options), else the script as given. The
// result counts as chosen, so it is not looked at again.
TextPageOptions textFileOptions(const QString& path, const TextPageOptions& options);

// "notes.txt looks like UTF-8; --charset utf-8 reads it so", for `name` as
// the user knows it.
QString utf8Note(const QString& name);

// "notes.txt wird als UTF-8 gelesen": a file in the default script read as UTF-8.
QString readAsUtf8Note(const QString& name);

// The note for the text file at `path` whose options `asked` became `read`
// (textFileOptions): readAsUtf8Note when it is read as UTF-8 in place of the
// default script; utf8Note when an 8-bit script reads it and its start looks
// like UTF-8; empty otherwise, also when the file cannot be read.
QString textFileNote(const QString& path, const TextPageOptions& asked, const TextPageOptions& read);

} // namespace quorvel
