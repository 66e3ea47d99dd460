// The game code in a game folder's name, as collections name them: the code
// anywhere in the name, bare or in brackets or parentheses, in any common
// spelling ("SLUS00594", "[SLUS-00594] Title", "(SLES-01234) Title",
// "Title [SLPS-01234]", "SCES_123.45 Other", "slus00594").
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel {

// The codes in `name`, each in its plain form ("SLUS00594") and once, in the
// order found. A code is a known prefix in any case that starts the name or
// follows something that is neither a letter nor a digit, then at most one
// separator ("-", "_", "." or a blank), then five digits, with at most a "."
// after the third (the disc file's spelling "SCES_123.45"), then the end of
// the name or something that is neither a letter nor a digit. A prefix that
// is not followed so (a word such as "SLUS" alone) is no code.
QStringList gameCodesInFolderName(const QString& name);

// The code when `name` holds exactly one (see gameCodesInFolderName);
// nullopt when it holds none or two different ones.
std::optional<QString> gameCodeFromFolderName(const QString& name);

} // namespace quorvel
