// An archive as a list entry: its members that would be entries themselves
// (pictures, PDFs, documents, text files) make its pages, in natural order of
// their paths, each from its bytes in memory (archives/ArchiveReader.h).
#pragma once

#include "archives/ArchiveReader.h"
#include "core/CancelCheck.h"

#include <QString>
#include <functional>

namespace quorvel {

// An entry is an archive when its extension is one of the archives'
// (isArchivePath).
bool isArchiveEntry(const QString& path);

// Hands each member of the archive at `path` that can make pages to
// `member`, in natural order. What is skipped (a member that cannot be read,
// or the whole archive when it cannot be opened) goes to `skipped` with a
// message naming the member where there is one; whoever reports it as the
// entry's names the archive, so the message does not. `poll` is
// asked between members and while bytes arrive and may throw to stop;
// Cancelled is thrown when `cancelled` says so. Whatever `member` throws
// passes through.
void forEachArchiveMember(const QString& path, const std::function<void(const ArchiveMember& member)>& member,
    const std::function<void(const QString& message)>& skipped, const std::function<void()>& poll = {},
    const CancelCheck& cancelled = {});

// "MEMBER: message": a member's own page maker's message, naming the member.
QString archiveMemberMessage(const QString& member, const QString& message);

} // namespace quorvel
