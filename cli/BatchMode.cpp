/*
 * Checks the batch options and runs a batch over a whole collection. batchUsageError looks at the
 * parsed options alone, and runBatchMode relies on it having passed, because it reads batchDir and
 * outputDir without testing them. runBatchMode then fills one request and hands it to runBatch,
 * whose hook prints a line for a finished game; the summary that comes back decides the exit
 * status.
 */
#include "cli/BatchMode.h"

#include "batch/BatchRun.h"
#include "cli/OutcomeLine.h"
#include "core/DataDir.h"
#include "core/Error.h"
#include "document/Packer.h"

#include <QCoreApplication>
#include <cstdio>

namespace quorvel {

namespace {

// ", 1 entry skipped: zz-broken.png" when the document lacks entries.
QString skippedPart(const QStringList& skipped, const char* separator)
{
    // An empty result lets gameLine append this part without asking whether anything was skipped.
    if (skipped.isEmpty())
        return {};
    const QString count
        = skipped.size() == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(skipped.size());
    return QStringLiteral("%1%2 skipped: %3").arg(QLatin1String(separator), count, skipped.join(QStringLiteral(", ")));
}

QString gameLine(const BatchGameResult& result)
{
    switch (result.outcome) {
    case BatchGameResult::Outcome::Built:
        // The skipped part is joined on with + after the arg calls, so a percent sign in an
        // entry's name is never taken for a placeholder.
        return QStringLiteral("%1: %2 %3, saved to %4")
                   .arg(result.code)
                   .arg(result.pages)
                   .arg(result.pages == 1 ? QStringLiteral("page") : QStringLiteral("pages"), result.document)
            + skippedPart(result.skipped, "; ");
    case BatchGameResult::Outcome::UpToDate:
        return QStringLiteral("%1: up to date").arg(result.code) + skippedPart(result.skipped, ", ");
    case BatchGameResult::Outcome::Failed:
        break;
    }
    return QStringLiteral("%1: failed: %2").arg(result.code, result.reason);
}

} // namespace

QString batchUsageError(const CliOptions& options)
{
    // Without --batch the only fault to find is an option that needs it; --output and the other
    // modes are judged later by parseCliArguments.
    if (!options.batchDir) {
        if (options.outputDir || options.jobs || options.force)
            return QStringLiteral("--output-dir, --jobs and --force belong to --batch");
        return {};
    }
    if (options.pagesOnlyDir || options.gameCode || options.output)
        return QStringLiteral("--batch cannot be combined with --pages-only, --game-code or --output");
    if (!options.outputDir)
        return QStringLiteral("--batch needs --output-dir OUT");
    if (!options.files.isEmpty())
        return QStringLiteral("--batch takes no files: the collection's folders are the games");
    return {};
}

int runBatchMode(const CliOptions& options, const CancelCheck& cancelled,
    const std::function<void(const QString& message)>& printError)
{
    BatchRequest request;
    request.collection = *options.batchDir;
    request.outputDir = *options.outputDir;
    request.dataDir = dataDirectory();
    request.packerDir = findPackerDir(QCoreApplication::applicationDirPath());
    if (request.packerDir.isEmpty())
        throw Error(packerMissingMessage());
    // --config replaces the default path as a whole; a relative path given there is not placed
    // under the data folder.
    const QString settingsPath = options.configPath.value_or(request.dataDir + QLatin1Char('/') + settingsFileName());
    loadSettings(settingsPath, request.settings);
    if (const QString warning = settingsFileWarning(settingsPath); !warning.isEmpty())
        printError(warning);
    // The command line's options hold for every game, over a project's choices.
    request.commandLineChoices = [&options](Settings& settings) { settings = applyCliOverrides(settings, options); };
    request.preparation = options.preparation;
    request.charsetChosen = options.charset.has_value();
    if (options.strict)
        request.refuseSkipped = [](int skipped) { return strictRefusalMessage(skipped, "no document was made"); };
    // Zero can only mean that --jobs was not given, since the option table refuses values below 1.
    request.jobs = options.jobs.value_or(0);
    request.force = options.force;
    request.cancelled = cancelled;

    BatchHooks hooks;
    hooks.gameDone = [](const BatchGameResult& result) {
        std::printf("%s\n", qPrintable(gameLine(result)));
        // Flushed at once so that a finished game's line shows even when standard output is a pipe
        // or a file, which the C library buffers in blocks.
        std::fflush(stdout);
    };
    hooks.warning = printError;
    const BatchSummary summary = runBatch(request, hooks);
    std::printf("%d built, %d up to date, %d failed, %d folders left out\n", summary.built, summary.upToDate,
        summary.failed, summary.leftOut);
    // A folder left out is no failure: collections hold folders of other things.
    if (summary.failed > 0)
        return kExitFailed;
    return summary.withSkipped > 0 ? kExitSkipped : kExitSuccess;
}

} // namespace quorvel
