#include "batch/BatchRun.h"

#include "batch/BatchCollection.h"
#include "batch/BatchRecord.h"
#include "batch/GameInputs.h"
#include "core/Error.h"
#include "document/DocumentBuild.h"
#include "document/OutputTarget.h"
#include "document/Packer.h"
#include "pages/SkipTexts.h"
#include "project/Project.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel {

namespace {

int cores()
{
    return std::max(1, QThread::idealThreadCount());
}

bool isSameOrInside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// The real path of `path`, or its clean absolute form when it does not exist.
QString realPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

class BatchRunner {
public:
    BatchRunner(const BatchRequest& request, const BatchHooks& hooks)
        : request_(request)
        , hooks_(hooks)
    {
    }

    BatchSummary run()
    {
        const QString collection = realPath(request_.collection);
        const QString output = realPath(request_.outputDir);
        // The documents must not become entries of the next run.
        if (isSameOrInside(output, collection))
            throw Error(QStringLiteral("The output folder %1 lies inside the collection %2")
                            .arg(request_.outputDir, request_.collection));
        const BatchCollection scan = scanCollection(collection);
        if (!QDir().mkpath(request_.outputDir) || !QFileInfo(request_.outputDir).isDir())
            throw Error(QStringLiteral("Cannot create the output folder %1").arg(request_.outputDir));
        outputDir_ = QFileInfo(request_.outputDir).absoluteFilePath();
        summary_.leftOut = int(scan.leftOut.size());
        for (const LeftOutFolder& folder : scan.leftOut)
            warn(QStringLiteral("left out %1: %2").arg(folder.folder, folder.reason));
        QString problem;
        record_ = loadBatchRecord(outputDir_, &problem);
        if (!problem.isEmpty())
            warn(problem);

        games_ = scan.games;
        const int jobs
            = std::clamp(request_.jobs > 0 ? request_.jobs : defaultBatchJobs(), 1, std::max(1, int(games_.size())));
        threads_ = pageThreadsPerGame(jobs);
        std::vector<std::thread> workers;
        for (int n = 1; n < jobs; ++n)
            workers.emplace_back([this] { work(); });
        work();
        for (std::thread& worker : workers)
            worker.join();
        if (cancelled_)
            throw Cancelled();
        return summary_;
    }

private:
    bool stopping() const { return cancelled_ || (request_.cancelled && request_.cancelled()); }

    void warn(const QString& message)
    {
        const std::lock_guard lock(reportMutex_);
        if (hooks_.warning)
            hooks_.warning(message);
    }

    void report(const BatchGameResult& result)
    {
        const std::lock_guard lock(reportMutex_);
        switch (result.outcome) {
        case BatchGameResult::Outcome::Built:
            ++summary_.built;
            break;
        case BatchGameResult::Outcome::UpToDate:
            ++summary_.upToDate;
            break;
        case BatchGameResult::Outcome::Failed:
            ++summary_.failed;
            break;
        }
        if (result.outcome != BatchGameResult::Outcome::Failed && !result.skipped.isEmpty())
            ++summary_.withSkipped;
        if (hooks_.gameDone)
            hooks_.gameDone(result);
    }

    void work()
    {
        for (;;) {
            if (stopping()) {
                cancelled_ = true;
                return;
            }
            const int index = next_++;
            if (index >= games_.size())
                return;
            try {
                report(runGame(games_[index]));
            } catch (const Cancelled&) {
                cancelled_ = true;
                return;
            } catch (const Error& error) {
                report({ games_[index].code, BatchGameResult::Outcome::Failed, 0, error.message(), {}, {} });
            } catch (const std::exception& error) {
                report({ games_[index].code, BatchGameResult::Outcome::Failed, 0, QString::fromLocal8Bit(error.what()),
                    {}, {} });
            }
        }
    }

    BatchGameResult runGame(const BatchGame& game)
    {
        GameInputs inputs = readGameInputs(game.folder);
        if (!inputs.project) {
            for (Entry& entry : inputs.entries)
                entry.preparation = request_.preparation;
        }
        Settings settings = request_.settings;
        if (inputs.project)
            applyProjectChoices(*inputs.project, settings);
        if (request_.commandLineChoices)
            request_.commandLineChoices(settings);

        const QString target = outputDir_ + QLatin1Char('/') + game.code + QLatin1Char('/') + documentFileName();
        // The document as the user names it: under OUT as given.
        const QString shown = QDir::cleanPath(
            request_.outputDir + QLatin1Char('/') + game.code + QLatin1Char('/') + documentFileName());
        const QByteArray fingerprint = inputsFingerprint(inputs, settings, game.folder, request_.charsetChosen);
        if (!request_.force) {
            std::optional<BatchRecordGame> done;
            {
                const std::lock_guard lock(recordMutex_);
                done = record_.game(game.code);
            }
            const QByteArray stamp = fileStamp(target);
            // A document that lacks a skipped entry is not good enough for a refusing run.
            const bool refused = done && request_.refuseSkipped && !done->skipped.isEmpty();
            if (done && done->inputs == fingerprint && !stamp.isEmpty() && done->document == stamp && !refused)
                return { game.code, BatchGameResult::Outcome::UpToDate, 0, {}, shown, done->skipped };
        }

        DocumentRequest build;
        build.entries = inputs.entries;
        build.gameCode = game.code;
        build.options = pageOptionsFrom(settings);
        build.options.text.charsetChosen = request_.charsetChosen;
        build.options.threads = threads_;
        build.dataDir = request_.dataDir;
        build.packerDir = request_.packerDir;
        build.removeWorkDirOnFailure = true;

        const QStringList paths = entryPaths(inputs.entries);
        const QDir gameFolder(game.folder);
        std::mutex skippedMutex;
        QMap<int, QString> skipped; // by entry index, from the page threads
        DocumentHooks hooks;
        hooks.pages.cancelled = [this] { return stopping(); };
        hooks.pages.entrySkipped = [&](int index, const QString& message) {
            {
                const std::lock_guard lock(skippedMutex);
                skipped.insert(index, gameFolder.relativeFilePath(paths[index]));
            }
            warn(QStringLiteral("%1: %2").arg(game.code, skippedEntryText(paths[index], message)));
        };
        hooks.pagesMade = [&](int) {
            if (request_.refuseSkipped && !skipped.isEmpty())
                throw Error(request_.refuseSkipped(int(skipped.size())));
        };
        hooks.warning = [&](const QString& message) { warn(QStringLiteral("%1: %2").arg(game.code, message)); };
        hooks.deliver = [&](const QString&) {
            const QString folder = QFileInfo(target).absolutePath();
            if (!QDir().mkpath(folder))
                throw Error(QStringLiteral("Cannot create the folder %1").arg(folder));
            const OutputTarget output = OutputTarget::fromPath(target);
            output.check(build.entries);
            output.deliver(build.dataDir);
        };
        const int pages = makeDocument(build, hooks);

        const QStringList skippedNames = skipped.values();
        const std::lock_guard lock(recordMutex_);
        record_.setGame(game.code, { fingerprint, fileStamp(target), skippedNames });
        try {
            saveBatchRecord(outputDir_, record_);
        } catch (const Error& error) {
            warn(error.message()); // the document is there; the next run builds it again
        }
        return { game.code, BatchGameResult::Outcome::Built, pages, {}, shown, skippedNames };
    }

    const BatchRequest& request_;
    const BatchHooks& hooks_;
    QString outputDir_;
    QList<BatchGame> games_;
    int threads_ = 1;
    std::atomic<int> next_ = 0;
    std::atomic<bool> cancelled_ = false;
    std::mutex reportMutex_;
    std::mutex recordMutex_;
    BatchRecord record_;
    BatchSummary summary_;
};

} // namespace

int defaultBatchJobs()
{
    return std::max(1, cores() / 2);
}

int pageThreadsPerGame(int jobs)
{
    return std::max(1, cores() / std::max(1, jobs));
}

BatchSummary runBatch(const BatchRequest& request, const BatchHooks& hooks)
{
    BatchRunner runner(request, hooks);
    return runner.run();
}

} // namespace quorvel
