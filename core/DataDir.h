// Where Quorvel keeps its settings, work folders and the packer's output, and
// the small state it remembers between starts.
#pragma once

#include <QString>

namespace quorvel {

enum class SpecialFolder { ApplicationData, State };

// The per-user folder of the given kind, without a trailing separator, or an
// empty string when there is none. ApplicationData is the XDG data home:
// $XDG_DATA_HOME when set to an absolute path, else ~/.local/share, where
// ~ is $HOME or, when that is unset or relative, the account's home folder
// from the password database. State is the XDG state home: $XDG_STATE_HOME
// when set to an absolute path, else ~/.local/state.
QString SpecialFolderPath(SpecialFolder folder);

// SpecialFolderPath(ApplicationData) + "/Quorvel" ("/Quorvel" without one).
QString dataDirectory();

// SpecialFolderPath(State) + "/quorvel", or an empty string when there is no
// state home.
QString stateDirectory();

} // namespace quorvel
