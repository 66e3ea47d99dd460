// The one rule for how many threads make pages at once: the picture workers
// and the text-page encoders both take their count from it, and
// PageOptions::threads reaches both.
#pragma once

#include <QThread>
#include <algorithm>

namespace quorvel {

// `threads` when it is set (1: a single thread makes the pages), else one
// per core.
inline int pageThreads(int threads)
{
    return threads > 0 ? threads : std::max(1, QThread::idealThreadCount());
}

} // namespace quorvel
