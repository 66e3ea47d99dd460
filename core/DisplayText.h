// Text that goes into a one-line message: paths, game codes and other words
// that came from the user or the file system.
#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel {

// `text` with every control character (C0, DEL, C1, and the Unicode line and
// paragraph separators) written as an escape ("\n", "\t", "\x1b", "\u2028"),
// so a message stays on one line and shows what the name really holds.
QString displayText(const QString& text);

// displayText for a path.
inline QString displayPath(const QString& path)
{
    return displayText(path);
}

// Bytes as the system gave them (a file name or an argument): the valid
// UTF-8 sequences decoded and shown as displayText shows them, each byte that
// is no part of one written as "\xNN".
QString displayBytes(const QByteArray& bytes);

} // namespace quorvel
