#include "document/BuildLock.h"

#include "core/Error.h"
#include "core/FileIO.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>

namespace quorvel {

BuildLock::BuildLock(
    const QString& dataDir, const std::function<void()>& waiting, const EventPump& pump, const CancelCheck& cancelled)
    : fd_(::open(QFile::encodeName(dataDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (!fd_.valid())
        throw Error(QStringLiteral("Cannot open the data folder %1: %2").arg(dataDir, systemReason(errno)));
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0)
        return;
    if (waiting)
        waiting();
    while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            throw Error(QStringLiteral("Cannot lock the data folder %1: %2").arg(dataDir, systemReason(errno)));
        if (pump)
            pump();
        throwIfCancelled(cancelled);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace quorvel
