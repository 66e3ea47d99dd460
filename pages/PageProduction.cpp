#include "pages/PageProduction.h"

#include "core/Error.h"
#include "core/FileIO.h"
#include "packer/PackError.h"
#include "packer/PngCheck.h"
#include "pages/PageEncoder.h"
#include "pages/PageLayout.h"
#include "pictures/PictureLoader.h"

#include <QThread>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quorvel {

namespace {

// The picture's drawn pixels (premultiplied) on a black page: over black,
// premultiplied colour is the composite, so the rows are copied as they are.
// The encoder reads only the colour bytes, so opaque or premultiplied pixels
// that fill the page are the page already, without a copy.
QImage composeOnBlack(const Picture& picture, const PageLayout& layout)
{
    if (layout.drawn.isEmpty()) {
        QImage page(layout.page, QImage::Format_RGB32);
        page.fill(Qt::black);
        return page;
    }
    QImage drawn = picture.render(layout.drawn);
    const bool composite
        = drawn.format() == QImage::Format_RGB32 || drawn.format() == QImage::Format_ARGB32_Premultiplied;
    if (composite && drawn.size() == layout.page)
        return drawn;
    if (!composite)
        drawn = std::move(drawn).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage page(layout.page, QImage::Format_RGB32);
    page.fill(Qt::black);
    const int rows = std::min(drawn.height(), page.height());
    const int columns = std::min(drawn.width(), page.width());
    for (int y = 0; y < rows; ++y) {
        auto* target = reinterpret_cast<QRgb*>(page.scanLine(y));
        const auto* source = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        for (int x = 0; x < columns; ++x)
            target[x] = source[x] | 0xFF000000u;
    }
    return page;
}

// Memory shared by the workers for their pictures' pixels. A picture waits
// until its share fits beside what the others hold; one larger than the whole
// budget waits until it is alone. Large pictures thus follow one another
// instead of adding up, however many workers there are.
class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t capacity)
        : capacity_(capacity)
    {
    }

    void acquire(std::uint64_t bytes)
    {
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [&] { return used_ == 0 || used_ + bytes <= capacity_; });
        used_ += bytes;
    }

    void release(std::uint64_t bytes)
    {
        {
            std::lock_guard lock(mutex_);
            used_ -= bytes;
        }
        freed_.notify_all();
    }

private:
    const std::uint64_t capacity_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::uint64_t used_ = 0;
};

// What one picture holds of the budget, given back when its page is made.
// A second reservation replaces the first: a worker never waits while
// holding a share, so workers cannot wait for each other in a circle.
class BudgetShare {
public:
    explicit BudgetShare(MemoryBudget* budget)
        : budget_(budget)
    {
    }
    ~BudgetShare() { reset(); }
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;

    void reserve(std::uint64_t bytes)
    {
        if (!budget_)
            return;
        reset();
        budget_->acquire(bytes);
        held_ = bytes;
    }
    void reset()
    {
        if (budget_ && held_)
            budget_->release(held_);
        held_ = 0;
    }

private:
    MemoryBudget* budget_;
    std::uint64_t held_ = 0;
};

// Room for two photographs of 24 megapixels at a time.
constexpr std::uint64_t kPictureMemoryBudget = std::uint64_t(256) << 20;

// A file copied as its page must pass the packer's own check, or the packer
// would refuse the page (bytes after IEND, a bad CRC in an ancillary chunk).
bool packerAccepts(const QByteArray& bytes)
{
    try {
        packer::checkPagePng({ reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()) });
        return true;
    } catch (const packer::PackError&) {
        return false;
    }
}

struct PictureOutcome {
    std::optional<QByteArray> page; // empty: skipped
    QString skipMessage;
    std::exception_ptr failure; // a page that could not be made though the picture loaded
};

PictureOutcome producePicturePage(const QString& path, int compression, MemoryBudget* budget = nullptr)
{
    PictureOutcome outcome;
    // Declared before the picture, so the share outlives its pixels.
    BudgetShare share(budget);
    Picture picture;
    try {
        loadPicture(
            picture, path, [](QSize nominal) { return pageLayoutFor(nominal).drawn; },
            [&](std::uint64_t bytes) { share.reserve(bytes); });
    } catch (const Error& error) {
        outcome.skipMessage = error.message();
        return outcome;
    } catch (const std::bad_alloc&) {
        outcome.skipMessage = QStringLiteral("Not enough memory to load the picture.");
        return outcome;
    }
    try {
        if (isCopiedUnchanged(path, picture.size())) {
            QByteArray bytes = readWholeFile(path);
            if (packerAccepts(bytes)) {
                outcome.page = std::move(bytes);
                return outcome;
            }
        }
        outcome.page = encodePage(composeOnBlack(picture, pageLayoutFor(picture.size())), compression);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    return outcome;
}

int workerCount(const PageOptions& options)
{
    if (options.threads > 0)
        return options.threads;
    return std::max(1, QThread::idealThreadCount());
}

// Makes the pages of the picture entries on a fixed set of worker threads
// and hands them out in list order. Workers run at most `window` pictures
// ahead of the one handed out next, so memory holds a worker's picture each
// plus a few finished pages, however long the list.
class PicturePages {
public:
    PicturePages(QStringList paths, int compression, int workers)
        : paths_(std::move(paths))
        , compression_(compression)
        , window_(std::size_t(4 * workers))
        , done_(window_)
    {
        const int threads = std::min(workers, int(paths_.size()));
        try {
            for (int t = 0; t < threads; ++t)
                threads_.emplace_back([this] { work(); });
        } catch (...) {
            stop();
            throw;
        }
    }

    ~PicturePages() { stop(); }

    PicturePages(const PicturePages&) = delete;
    PicturePages& operator=(const PicturePages&) = delete;

    // The next picture's outcome in list order; waits until it is made.
    PictureOutcome next()
    {
        std::unique_lock lock(mutex_);
        std::optional<PictureOutcome>& slot = done_[taken_ % window_];
        changed_.wait(lock, [&] { return slot.has_value(); });
        PictureOutcome outcome = std::move(*slot);
        slot.reset();
        ++taken_;
        lock.unlock();
        changed_.notify_all();
        return outcome;
    }

private:
    // Lets each worker finish its current picture, then joins them.
    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (auto& thread : threads_)
            thread.join();
        threads_.clear();
    }

    void work()
    {
        for (;;) {
            std::size_t index = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || started_ == count_ || started_ < taken_ + window_; });
                if (stopping_ || started_ == count_)
                    return;
                index = started_++;
            }
            PictureOutcome outcome;
            try {
                outcome = producePicturePage(paths_[qsizetype(index)], compression_, &budget_);
            } catch (...) {
                outcome.failure = std::current_exception();
            }
            {
                std::lock_guard lock(mutex_);
                done_[index % window_] = std::move(outcome);
            }
            changed_.notify_all();
        }
    }

    const QStringList paths_;
    const std::size_t count_ = std::size_t(paths_.size());
    const int compression_;
    const std::size_t window_;
    MemoryBudget budget_ { kPictureMemoryBudget };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t started_ = 0; // pictures taken up by workers
    std::size_t taken_ = 0; // outcomes handed out
    bool stopping_ = false;
    std::vector<std::optional<PictureOutcome>> done_; // slot: index % window_
    std::vector<std::thread> threads_;
};

} // namespace

QByteArray makePicturePage(const QString& path, int compression)
{
    PictureOutcome outcome = producePicturePage(path, compression);
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    if (!outcome.page)
        throw Error(outcome.skipMessage);
    return *outcome.page;
}

QString entryRefusal(const QString& path)
{
    if (isTextEntry(path))
        return {};
    const QString extension = pictureExtension(path);
    return findPictureFormat(extension) ? QString() : unknownExtensionMessage(extension);
}

ProducedPages producePages(
    const QStringList& entries, const QString& workDir, const PageOptions& options, const PageProgress& progress)
{
    QStringList pictures;
    for (const QString& entry : entries) {
        if (!isTextEntry(entry))
            pictures << entry;
    }
    // Destroyed before anything thrown here leaves: stops and joins the workers.
    PicturePages picturePages(pictures, options.compression, workerCount(options));

    ProducedPages produced;
    int& pageNo = produced.count;
    for (int index = 0; index < entries.size(); ++index) {
        throwIfCancelled(progress.cancelled);
        if (progress.entryStarted)
            progress.entryStarted(index);
        const QString& entry = entries[index];
        if (isTextEntry(entry)) {
            const int first = pageNo;
            FractionDone textProgress;
            if (progress.entryProgress)
                textProgress = [&](double fraction) { progress.entryProgress(index, fraction); };
            Text2Pictures(entry, workDir, pageNo, options.text, options.compression, progress.cancelled, textProgress);
            produced.entryOfPage.insert(produced.entryOfPage.size(), pageNo - first, index);
            continue;
        }
        PictureOutcome outcome = picturePages.next();
        if (outcome.failure)
            std::rethrow_exception(outcome.failure);
        if (!outcome.page) {
            if (progress.entrySkipped)
                progress.entrySkipped(entry, outcome.skipMessage);
            continue;
        }
        writeFile(workDir + QLatin1Char('/') + pageFileName(pageNo), *outcome.page);
        produced.entryOfPage.append(index);
        ++pageNo;
    }
    return produced;
}

} // namespace quorvel
