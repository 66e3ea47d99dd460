// Entry paths in a project file: relative to the project's folder where the
// file lies below it, absolute otherwise. The arithmetic is done on the
// system's bytes (seen through Latin-1, which maps each byte to one
// character), so a name that is not UTF-8 keeps every byte.
#pragma once

#include <QByteArray>

namespace quorvel {

// The form to store for `path` (absolute, or relative to the working
// folder): the part after `folder` and a slash when the cleaned path lies
// below the cleaned `folder`, else the cleaned absolute path.
QByteArray storedEntryPath(const QByteArray& path, const QByteArray& folder);

// The absolute, cleaned path a stored one names: an absolute one as it is,
// a relative one below `folder`.
QByteArray resolvedEntryPath(const QByteArray& stored, const QByteArray& folder);

// True when `bytes` are UTF-8 that decodes and encodes back unchanged.
bool isUtf8(const QByteArray& bytes);

} // namespace quorvel
