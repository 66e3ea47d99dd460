#include "document/DocumentBuild.h"

#include "core/Error.h"
#include "document/BuildLock.h"
#include "document/Packer.h"
#include "document/WorkFolder.h"
#include "pages/SkipTexts.h"

#include <QDir>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace quorvel {

namespace {

// Runs `work` on a worker thread and calls `pump` on this one until it ends;
// without a pump, runs it here. When the pump throws, `stop` is set (the
// work asks it and ends early), the worker is joined and the pump's
// exception leaves.
void runPumping(const std::function<void()>& work, const EventPump& pump, std::atomic<bool>& stop)
{
    if (!pump) {
        work();
        return;
    }
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(mutex);
        done = true;
        finished.notify_one();
    });
    for (;;) {
        try {
            pump();
        } catch (...) {
            stop = true;
            worker.join();
            throw;
        }
        std::unique_lock lock(mutex);
        if (finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; }))
            break;
    }
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

PageOptions pageOptionsFrom(const Settings& settings)
{
    PageOptions options;
    options.compression = kCompressionRange.clamp(settings.compression);
    options.text.pageHeight = kTextHeightRange.clamp(settings.textHeight);
    options.text.background = settings.textBackground;
    options.text.font = settings.font;
    options.text.addFileName = settings.addFileName;
    return options;
}

int makeDocument(const DocumentRequest& request, const DocumentHooks& hooks)
{
    const CancelCheck& cancelled = hooks.pages.cancelled;
    throwIfCancelled(cancelled);
    QDir().mkpath(request.dataDir);
    WorkFolder work(request.dataDir, request.gameCode);
    const auto removeWorkDir = [&] {
        QString removeError;
        if (!work.remove(&removeError) && hooks.warning)
            hooks.warning(removeError);
    };

    std::atomic<bool> stop = false;
    PageProgress progress = hooks.pages;
    progress.cancelled = [&] { return stop || (cancelled && cancelled()); };
    ProducedPages pages;
    try {
        runPumping(
            [&] { pages = producePages(request.entries, work.path(), request.options, progress); }, hooks.pump, stop);
    } catch (const Cancelled&) {
        removeWorkDir();
        throw;
    } catch (const Error& error) {
        if (request.removeWorkDirOnFailure) {
            removeWorkDir();
            throw;
        }
        work.keep();
        throw Error(QStringLiteral("%1 (the pages made so far are in %2)").arg(error.message(), work.path()));
    } catch (...) {
        removeWorkDir();
        throw;
    }
    if (pages.count == 0) {
        removeWorkDir();
        throw Error(noPageMadeMessage());
    }
    if (hooks.pagesMade) {
        try {
            hooks.pagesMade(pages.count);
        } catch (...) {
            removeWorkDir();
            throw;
        }
    }
    PackerRun run;
    run.packerPath = request.packerDir + QLatin1Char('/') + packerFileName();
    run.gameCode = request.gameCode;
    run.workDir = work.path();
    run.dataDir = request.dataDir;
    run.pageSources.reserve(pages.entryOfPage.size());
    for (const int index : pages.entryOfPage)
        run.pageSources << request.entries[index].path;

    std::optional<BuildLock> lock;
    try {
        lock.emplace(request.dataDir, hooks.waiting, hooks.pump, cancelled);
    } catch (...) {
        removeWorkDir();
        throw;
    }
    for (const QString& failure : removeLeftovers(request.dataDir)) {
        if (hooks.warning)
            hooks.warning(failure);
    }
    // The packer holds the lock too while it lives: a build that died leaves
    // no packer writing DOCUMENT.DAT under the next build's feet.
    run.inheritedFd = lock->fd();
    std::exception_ptr packerFailure;
    try {
        runPacker(run, hooks.pump, cancelled);
    } catch (...) {
        packerFailure = std::current_exception();
    }
    removeWorkDir();
    if (packerFailure)
        std::rethrow_exception(packerFailure);
    if (hooks.deliver)
        hooks.deliver(request.dataDir + QLatin1Char('/') + documentFileName());
    return pages.count;
}

} // namespace quorvel
