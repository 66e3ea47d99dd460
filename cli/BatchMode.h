// quorvel-cli --batch: every game folder of a collection built into
// OUT/CODE/DOCUMENT.DAT, a line per game on standard output.
#pragma once

#include "cli/CliOptions.h"
#include "core/CancelCheck.h"

#include <QString>
#include <functional>

namespace quorvel {

// Why the batch options of `options` do not fit together; empty when they
// do or when none is given.
QString batchUsageError(const CliOptions& options);

// Runs the batch and returns the exit status: 1 when a game failed, else 3
// when a game's document lacks a skipped entry (also one up to date), else 0. Throws Error when the batch cannot
// start, Cancelled when `cancelled` says so.
int runBatchMode(const CliOptions& options, const CancelCheck& cancelled,
    const std::function<void(const QString& message)>& printError);

} // namespace quorvel
