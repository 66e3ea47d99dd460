// The data folder's build lock: one build at a time runs the packer and
// delivers its DOCUMENT.DAT. An advisory lock (flock) on the data folder
// itself, so nothing is left behind in it; the system releases it when the
// process and every packer it started (which inherit the descriptor) are gone.
#pragma once

#include "core/CancelCheck.h"
#include "core/UniqueFd.h"
#include "document/ProgramRunner.h"

#include <QString>
#include <functional>

namespace quorvel {

class BuildLock {
public:
    // Takes the lock, calling `waiting` once when another build holds it and
    // then `pump` and `cancelled` while it waits. Throws Error when the
    // folder cannot be opened or locked, Cancelled when cancelled.
    BuildLock(const QString& dataDir, const std::function<void()>& waiting = {}, const EventPump& pump = {},
        const CancelCheck& cancelled = {});

    // The descriptor holding the lock, for a packer to inherit.
    int fd() const { return fd_.get(); }

private:
    UniqueFd fd_;
};

} // namespace quorvel
