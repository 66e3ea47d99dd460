// Removing a folder tree (the build's work folder). Hand-written on openat and
// unlinkat rather than std::filesystem::remove_all, which in libstdc++ stops at
// the first entry it cannot remove, leaving the rest of the tree, names only
// that one entry, and follows a link given with a trailing slash into its
// target's contents.
#pragma once

#include <QString>

namespace quorvel {

// Deletes a folder tree without following symbolic links out of it: a link
// inside, or the path itself when it is a link, is removed as a link. A path
// ending in "." or ".." is refused. Returns false and fills `error` (the
// first few entries that stayed, with the reason) when something stays.
bool RemoveFolderTree(const QString& path, QString* error = nullptr);

} // namespace quorvel
