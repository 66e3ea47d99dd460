#include "document/DocumentBuild.h"

#include "core/Error.h"
#include "core/FileIO.h"
#include "core/FolderTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quorvel {

const QStringList& gameCodePrefixes()
{
    static const QStringList prefixes = {
        QStringLiteral("SCUS"),
        QStringLiteral("SLUS"),
        QStringLiteral("SLES"),
        QStringLiteral("SCES"),
        QStringLiteral("SCED"),
        QStringLiteral("SLPS"),
        QStringLiteral("SLPM"),
        QStringLiteral("SCPS"),
        QStringLiteral("SLED"),
        QStringLiteral("SLPS"),
        QStringLiteral("SIPS"),
        QStringLiteral("ESPM"),
    };
    return prefixes;
}

bool isValidGameCode(const QString& code)
{
    if (code.size() != 9 || !gameCodePrefixes().contains(code.left(4)))
        return false;
    for (int i = 4; i < 9; ++i) {
        if (code[i] < QLatin1Char('0') || code[i] > QLatin1Char('9'))
            return false;
    }
    return true;
}

namespace {

bool isRegularFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

// The data folder's build lock: one build at a time runs the packer and
// delivers its DOCUMENT.DAT. An advisory lock on a file in the data folder,
// released by the system also when the process dies.
class BuildLock {
public:
    BuildLock(const QString& dataDir, const DocumentHooks& hooks)
    {
        const QString path = dataDir + QStringLiteral("/build.lock");
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0)
            throw Error(QStringLiteral("Cannot open the lock file %1: %2").arg(path, systemReason(errno)));
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return;
        if (hooks.waiting)
            hooks.waiting();
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                const int error = errno;
                ::close(fd_);
                throw Error(QStringLiteral("Cannot lock %1: %2").arg(path, systemReason(error)));
            }
            if (hooks.pump)
                hooks.pump();
            try {
                throwIfCancelled(hooks.pages.cancelled);
            } catch (...) {
                ::close(fd_);
                throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~BuildLock() { ::close(fd_); }
    BuildLock(const BuildLock&) = delete;
    BuildLock& operator=(const BuildLock&) = delete;

private:
    int fd_ = -1;
};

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

QString createWorkDir(const QString& dataDir, const QString& gameCode)
{
    const QString base = dataDir + QLatin1Char('/') + gameCode;
    QString candidate = base;
    for (int n = 1;; ++n) {
        if (::mkdir(QFile::encodeName(candidate).constData(), 0777) == 0)
            return candidate;
        const int error = errno;
        if (error != EEXIST || n == std::numeric_limits<int>::max())
            throw Error(QStringLiteral("Cannot create the work folder %1: %2").arg(candidate, systemReason(error)));
        candidate = base + QStringLiteral("(%1)").arg(n);
    }
}

void refuseOutputAmongEntries(const QString& output, const QStringList& entries)
{
    const QString outputPath = QFileInfo(output).absoluteFilePath();
    const FileStamp outputFile = FileStamp::of(output);
    for (const QString& entry : entries) {
        const FileStamp entryFile = FileStamp::of(entry);
        const bool sameFile = outputFile.exists && entryFile.exists && outputFile.device == entryFile.device
            && outputFile.inode == entryFile.inode;
        if (sameFile || QFileInfo(entry).absoluteFilePath() == outputPath)
            throw Error(QStringLiteral("%1: this file is in the list").arg(output));
    }
}

void checkOutputFolder(const QString& output)
{
    const QString folder = QFileInfo(output).absolutePath();
    const QFileInfo info(folder);
    if (!info.exists())
        throw Error(QStringLiteral("The output folder %1 does not exist").arg(folder));
    if (!info.isDir())
        throw Error(QStringLiteral("The output folder %1 is not a folder").arg(folder));
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        throw Error(QStringLiteral("The output folder %1 cannot be written: %2").arg(folder, systemReason(errno)));
}

FileStamp FileStamp::of(const QString& path)
{
    struct stat st { };
    FileStamp stamp;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.changeSeconds = st.st_ctim.tv_sec;
    stamp.changeNanoseconds = st.st_ctim.tv_nsec;
    stamp.size = st.st_size;
    return stamp;
}

QString buildSummary(int pagesMade, int entriesSkipped)
{
    return QStringLiteral("%1 %2 made, %3 %4 skipped")
        .arg(pagesMade)
        .arg(pagesMade == 1 ? QStringLiteral("page") : QStringLiteral("pages"))
        .arg(entriesSkipped)
        .arg(entriesSkipped == 1 ? QStringLiteral("entry") : QStringLiteral("entries"));
}

QString packerReason(const QByteArray& errorOutput, const QStringList& pageSources)
{
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(errorOutput).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    QString reason = lines.join(QStringLiteral("; "));
    if (errorOutput.size() >= kCapturedErrorBytes)
        reason += QStringLiteral(" ...");
    static const QRegularExpression pageName(QStringLiteral("\\bpage ([0-9]{4,})\\.png\\b"));
    QStringList named;
    for (auto match = pageName.globalMatch(reason); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        bool ok = false;
        const int page = found.captured(1).toInt(&ok);
        if (!ok || page >= pageSources.size() || named.contains(found.captured(1)))
            continue;
        named << found.captured(1);
        reason += QStringLiteral(" (%1.png was made from %2)").arg(found.captured(1), pageSources[page]);
    }
    return displayText(reason);
}

void runPacker(const QString& packerPath, const QString& gameCode, const QString& workDir, const QString& dataDir,
    const EventPump& pump, const QStringList& pageSources, const CancelCheck& cancelled)
{
    const QString document = dataDir + QLatin1Char('/') + documentFileName();
    const FileStamp before = FileStamp::of(document);
    const QString folderName = QFileInfo(workDir).fileName();
    constexpr unsigned short kHidden = 0;
    const EventPump pumpOrCancel = [&] {
        if (pump)
            pump();
        throwIfCancelled(cancelled);
    };
    const RunResult result = RunAndWait(
        QStringLiteral("open"), packerPath, { gameCode, folderName }, dataDir, kHidden, true, pumpOrCancel);
    // The packer's own words after our sentence, so "page 0000.png: ..." reaches the user.
    const auto withReason = [&](const QString& sentence) {
        const QString reason = packerReason(result.errorOutput, pageSources);
        return reason.isEmpty() ? sentence : sentence + QLatin1Char(' ') + reason;
    };
    switch (result.stage) {
    case RunResult::Stage::StartFailed:
        throw Error(result.error);
    case RunResult::Stage::NoExitCode:
        throw Error(
            withReason(QStringLiteral("The packer ended abnormally (%1); no document was made.").arg(result.error)));
    case RunResult::Stage::Started:
    case RunResult::Stage::Exited:
        break;
    }
    if (result.exitCode != 0)
        throw Error(
            withReason(QStringLiteral("The packer failed (exit code %1); no document was made.").arg(result.exitCode)));
    const FileStamp after = FileStamp::of(document);
    if (!after.exists || after == before)
        throw Error(
            withReason(QStringLiteral("The packer wrote no %1; no document was made.").arg(documentFileName())));
}

void deliverDocument(const QString& dataDir, const QString& target)
{
    const QString document = dataDir + QLatin1Char('/') + documentFileName();
    const FileStamp source = FileStamp::of(document);
    const FileStamp existing = FileStamp::of(target);
    if (existing.exists && existing.device == source.device && existing.inode == source.inode
        && QFileInfo(target).canonicalFilePath() == QFileInfo(document).canonicalFilePath())
        return; // the chosen path is the document itself
    moveFileReplacing(document, target);
}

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

bool packerFilesPresent(const QString& folder)
{
    return isRegularFile(folder + QLatin1Char('/') + packerFileName())
        && isRegularFile(folder + QLatin1Char('/') + packerRuntimeFileName());
}

QString findPackerDir(const QString& programDir)
{
    const QString installed = QDir::cleanPath(programDir + QStringLiteral("/" QUORVEL_PACKER_FROM_BIN));
    for (const QString& folder : { programDir, installed }) {
        if (packerFilesPresent(folder))
            return folder;
    }
    return {};
}

int makeDocument(const DocumentRequest& request, const DocumentHooks& hooks)
{
    throwIfCancelled(hooks.pages.cancelled);
    QDir().mkpath(request.dataDir);
    const QString workDir = createWorkDir(request.dataDir, request.gameCode);
    auto removeWorkDir = [&] {
        QString removeError;
        if (!RemoveFolderTree(workDir, &removeError) && hooks.warning)
            hooks.warning(removeError);
    };

    std::atomic<bool> stop = false;
    PageProgress progress = hooks.pages;
    progress.cancelled = [&] { return stop || (hooks.pages.cancelled && hooks.pages.cancelled()); };
    ProducedPages pages;
    try {
        runPumping(
            [&] { pages = producePages(request.entries, workDir, request.options, progress); }, hooks.pump, stop);
    } catch (...) {
        const bool cancelled = progress.cancelled();
        if (request.removeWorkDirOnFailure || cancelled) {
            removeWorkDir();
            throw;
        }
        try {
            throw;
        } catch (const Error& error) {
            throw Error(QStringLiteral("%1 (the pages made so far are in %2)").arg(error.message(), workDir));
        }
    }
    if (pages.count == 0) {
        removeWorkDir();
        throw Error(QStringLiteral("No page was made: every entry was skipped."));
    }
    QStringList pageSources;
    pageSources.reserve(pages.entryOfPage.size());
    for (const int index : pages.entryOfPage)
        pageSources << request.entries[index].path;

    std::optional<BuildLock> lock;
    try {
        lock.emplace(request.dataDir, hooks);
    } catch (...) {
        removeWorkDir();
        throw;
    }
    std::exception_ptr packerFailure;
    try {
        runPacker(request.packerDir + QLatin1Char('/') + packerFileName(), request.gameCode, workDir, request.dataDir,
            hooks.pump, pageSources, hooks.pages.cancelled);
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
