#include "pages/ArchiveEntry.h"

#include "core/Error.h"
#include "pages/PageProduction.h"

namespace quorvel {

bool isArchiveEntry(const QString& path)
{
    return isArchivePath(path);
}

void forEachArchiveMember(const QString& path, const std::function<void(const ArchiveMember& member)>& member,
    const std::function<void(const QString& message)>& skipped, const std::function<void()>& poll,
    const CancelCheck& cancelled)
{
    bool inMember = false; // an Error from the member's pages is no archive's error
    ArchiveCallbacks callbacks;
    callbacks.wanted = [](const QString& name) { return entryRefusal(name).isEmpty(); };
    callbacks.take = [&](ArchiveMember taken) {
        inMember = true;
        member(taken);
        inMember = false;
    };
    callbacks.skipped = skipped;
    callbacks.poll = [&] {
        if (poll)
            poll();
        throwIfCancelled(cancelled);
    };
    try {
        readArchive(path, callbacks);
    } catch (const Cancelled&) {
        throw;
    } catch (const Error& error) {
        if (inMember)
            throw;
        skipped(error.message());
    }
}

QString archiveMemberMessage(const QString& member, const QString& message)
{
    return QStringLiteral("%1: %2").arg(member, message);
}

} // namespace quorvel
