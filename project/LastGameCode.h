// The last game code, remembered between starts in a small state file
// (stateDirectory()/last-game-code), apart from the settings in config.dat.
#pragma once

#include <QString>
#include <optional>

namespace quorvel {

// The state file's path, or an empty string when there is no state folder.
QString lastGameCodePath();

// The remembered code: four capital letters and five digits. A missing,
// unreadable or malformed file gives nothing, without a word.
std::optional<QString> readLastGameCode();

// Remembers `code`, creating the state folder (mode 0700) when needed, in one
// atomic replacement. False when the code is malformed or the file cannot be
// written; remembering is a convenience, so the caller may ignore it.
bool writeLastGameCode(const QString& code);

} // namespace quorvel
