// Cancelling a long piece of work: the work asks a CancelCheck at points
// where stopping leaves nothing torn, and throws Error(cancelledMessage())
// when it says so.
#pragma once

#include "core/Error.h"

#include <functional>

namespace quorvel {

// True when the work should stop; an empty one never says so.
using CancelCheck = std::function<bool()>;

inline QString cancelledMessage()
{
    return QStringLiteral("The build was cancelled.");
}

inline void throwIfCancelled(const CancelCheck& cancelled)
{
    if (cancelled && cancelled())
        throw Error(cancelledMessage());
}

} // namespace quorvel
