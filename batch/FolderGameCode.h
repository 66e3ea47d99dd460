// The game code in a game folder's name, as collections name them: the code
// in any common spelling, optionally followed by a title ("SLUS00594",
// "SLUS-00594", "SLUS_005.94", "slus00594", "SLUS-00594 Some Game").
#pragma once

#include <QString>
#include <optional>

namespace quorvel {

// The code in its plain form ("SLUS00594") when `name` begins with one: a
// known prefix in any case, at most one separator ("-", "_", "." or a blank),
// five digits with at most one "." among them, then the end of the name or
// something that is neither a letter nor a digit. nullopt otherwise.
std::optional<QString> gameCodeFromFolderName(const QString& name);

} // namespace quorvel
