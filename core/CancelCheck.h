// Cancelling a long piece of work: the work asks a CancelCheck at points
// where stopping leaves nothing torn, and throws Cancelled when it says so.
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

// A cancelled piece of work: its own outcome, not a failure. It is an Error
// so that code which only cleans up on the way out needs no second catch;
// callers that report outcomes catch it first.
class Cancelled : public Error {
public:
    Cancelled()
        : Error(cancelledMessage())
    {
    }
};

inline void throwIfCancelled(const CancelCheck& cancelled)
{
    if (cancelled && cancelled())
        throw Cancelled();
}

} // namespace quorvel
