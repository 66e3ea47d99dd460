#include "pages/PageProduction.h"

#include "core/Error.h"
#include "core/FileIO.h"
#include "packer/PackError.h"
#include "packer/PngCheck.h"
#include "pages/ArchiveEntry.h"
#include "pages/DocumentInput.h"
#include "pages/PageEncoder.h"
#include "pages/PageLayout.h"
#include "pages/PageThreads.h"
#include "pages/Utf8Hint.h"
#include "pictures/PdfDocument.h"
#include "pictures/PictureLoader.h"
#include "pictures/SharpResample.h"
#include "preparation/PagePreparer.h"

#include <QMap>
#include <QThread>
#include <condition_variable>
#include <deque>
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

// One page an entry made, or the message of a page (or a whole entry) that
// was skipped and took no page number.
struct EntryPage {
    std::optional<QByteArray> page; // empty: skipped
    QString skipMessage;
    std::optional<double> fraction; // of an entry of several pages, how much is done
    bool stageOnly = false; // neither page nor skip: a picture got through a stage
    std::optional<PreparedSteps> prepared {}; // on the first page of a prepared picture: what was done
    QString note {}; // of a stage: a member's preparation that did not apply
};

// Takes an entry's pages one by one, in order; it may wait until the pages
// before have been written.
using PageSink = std::function<void(EntryPage)>;

// The picture drawn on its black page, encoded.
QByteArray pageOfPicture(const Picture& picture, int compression)
{
    return encodePage(composeOnBlack(picture, pageLayoutFor(picture.size())), compression);
}

// A prepared picture drawn on its page by the page rule, sharpened where that
// reduces it: scans hold small text.
QByteArray pageOfPreparedPicture(const QImage& prepared, int compression)
{
    const PageLayout layout = pageLayoutFor(prepared.size());
    if (layout.drawn.isEmpty())
        return pageOfPicture(Picture(std::make_shared<RasterPicture>(prepared)), compression);
    QImage drawn = resampleSharp(prepared, layout.drawn);
    if (drawn.isNull())
        throw std::bad_alloc();
    return encodePage(composeOnBlack(Picture(std::make_shared<RasterPicture>(std::move(drawn))), layout), compression);
}

// The pages of a picture with a preparation (decoded by decodingFor), always
// by the page rule, never copied. A crop outside the picture skips it.
QList<EntryPage> preparedPages(Picture picture, const PagePreparation& preparation, int compression)
{
    QList<EntryPage> pages;
    try {
        PreparedSteps steps;
        for (const QImage& prepared : preparePictures(std::move(picture), preparation, &steps))
            pages.append({ pageOfPreparedPicture(prepared, compression), {}, {} });
        if (!pages.isEmpty())
            pages.front().prepared = std::move(steps);
    } catch (const Error& error) {
        pages = { { {}, error.message(), {} } };
    } catch (const std::bad_alloc&) {
        pages = { { {}, QStringLiteral("Not enough memory to load the picture."), {} } };
    }
    return pages;
}

// The decoder's callbacks: the page rule's draw size, or the preparation's.
PreparedDecoding decodingFor(const PagePreparation& preparation, ReserveFn reserve)
{
    if (!preparation.isEmpty())
        return preparedDecoding(preparation, std::move(reserve));
    return { [](QSize nominal) { return pageLayoutFor(nominal).drawn; }, std::move(reserve) };
}

// `held`: the file's bytes already in memory (an archive's member), `path` only names it.
QList<EntryPage> producePicturePage(const QString& path, const PagePreparation& preparation, int compression,
    MemoryBudget* budget = nullptr, const CancelCheck& cancelled = {}, const std::function<void()>& decoded = {},
    const QByteArray* held = nullptr)
{
    EntryPage outcome;
    // Declared before the picture, so the share outlives its pixels.
    BudgetShare share(budget);
    Picture picture;
    try {
        const PreparedDecoding decoding = decodingFor(preparation, [&](std::uint64_t bytes) { share.reserve(bytes); });
        if (held)
            loadPicture(picture, path, *held, decoding.drawSize, decoding.reserveMemory, cancelled);
        else
            loadPicture(picture, path, decoding.drawSize, decoding.reserveMemory, cancelled);
    } catch (const Error& error) {
        outcome.skipMessage = error.message();
        return { outcome };
    } catch (const std::bad_alloc&) {
        outcome.skipMessage = QStringLiteral("Not enough memory to load the picture.");
        return { outcome };
    }
    if (decoded)
        decoded();
    if (!preparation.isEmpty())
        return preparedPages(std::move(picture), preparation, compression);
    if (isCopiedUnchanged(path, picture.size())) {
        QByteArray bytes = held ? *held : readWholeFile(path);
        if (packerAccepts(bytes)) {
            outcome.page = std::move(bytes);
            return { outcome };
        }
    }
    outcome.page = pageOfPicture(picture, compression);
    return { outcome };
}

// A PDF page with a preparation, rendered as fine as its pages need
// (preparedRenderSize); when trimming leaves a page that its page would
// enlarge, the page is rendered once more, as much finer, so vector text
// stays as sharp as on an untrimmed page.
QList<EntryPage> preparedPdfPages(const PdfDocument& document, int index, const PagePreparation& preparation,
    const ReserveFn& reserve, int compression, const CancelCheck& cancelled)
{
    // Below this, the second render is not worth its time.
    constexpr double kRenderAgainAbove = 1.05;
    double finer = 1.0;
    for (;;) {
        const PreparedDecoding rendering = preparedRendering(preparation, reserve, finer);
        DecodeResult result = document.renderPage(index, rendering.drawSize, rendering.reserveMemory, cancelled);
        if (!result.ok())
            return { { {}, result.error, {} } };
        QList<QImage> prepared;
        PreparedSteps steps;
        try {
            prepared = preparePictures(Picture(std::move(result.picture)), preparation, &steps);
            if (finer == 1.0 && steps.enlargement > kRenderAgainAbove) {
                finer = steps.enlargement;
                continue;
            }
            QList<EntryPage> pages;
            for (const QImage& page : prepared)
                pages.append({ pageOfPreparedPicture(page, compression), {}, {} });
            if (!pages.isEmpty())
                pages.front().prepared = std::move(steps);
            return pages;
        } catch (const Error& error) {
            return { { {}, error.message(), {} } };
        } catch (const std::bad_alloc&) {
            return { { {}, QStringLiteral("Not enough memory to load the picture."), {} } };
        }
    }
}

// Every selected page of a PDF, rendered one at a time. A PDF that cannot be
// opened is skipped as a whole; a page that cannot be rendered is skipped
// alone. Poppler asks `cancelled` while it draws a page, and no page starts
// once it says so.
void producePdfPages(const QString& path, const Entry& entry, int compression, MemoryBudget* budget,
    const PageSink& take, const CancelCheck& cancelled, const QByteArray* held = nullptr)
{
    const PagePreparation& preparation = entry.preparation;
    std::optional<QByteArray> bytes;
    std::optional<PdfDocument> document;
    try {
        bytes = held ? *held : readWholeFile(path);
        document.emplace(*bytes);
    } catch (const Error& error) {
        take({ {}, error.message(), {} });
        return;
    } catch (const std::bad_alloc&) {
        take({ {}, QStringLiteral("Not enough memory to load the picture."), {} });
        return;
    }
    const QList<int> selected = entry.pages.pagesOf(document->pageCount());
    for (qsizetype done = 0; done < selected.size(); ++done) {
        const int index = selected[done];
        QList<EntryPage> outcomes(1);
        {
            // Given back before the page is handed on, which may wait.
            BudgetShare share(budget);
            const ReserveFn reserve = [&](std::uint64_t bytes) { share.reserve(bytes); };
            if (!preparation.isEmpty()) {
                outcomes = preparedPdfPages(*document, index, preparation, reserve, compression, cancelled);
            } else {
                const PreparedDecoding decoding = decodingFor(preparation, reserve);
                DecodeResult result = document->renderPage(index, decoding.drawSize, decoding.reserveMemory, cancelled);
                if (!result.ok())
                    outcomes.front().skipMessage = result.error;
                else
                    outcomes.front().page = pageOfPicture(Picture(result.picture), compression);
            }
        }
        outcomes.back().fraction = double(done + 1) / double(selected.size());
        for (EntryPage& outcome : outcomes)
            take(std::move(outcome));
        if (cancelled && cancelled())
            return; // the pages left are not rendered for nothing
    }
}

// Each member of an archive made into pages as an entry of its own, from its
// bytes; its messages name the member (whoever reports them names the
// archive, the entry), and the fractions are
// of the whole archive.
void produceArchivePages(const Entry& entry, const TextPageOptions& text, int compression, MemoryBudget* budget,
    const PageSink& take, const std::function<void()>& poll, const CancelCheck& cancelled)
{
    const QString& path = entry.path;
    // The entry's preparation holds for each picture and PDF in it; a page
    // selection is for one file and does not carry over to the members.
    const Entry members { path, entry.preparation, {} };
    const auto member = [&](const ArchiveMember& member) {
        // A text or a document among the members is not prepared: said once it is done.
        const auto unprepared = [&](const QString& name) {
            if (const QString note = unpreparedNote(name, entry.preparation); !note.isEmpty()) {
                EntryPage stage;
                stage.stageOnly = true;
                stage.note = QStringLiteral("%1: %2").arg(name, note);
                stage.fraction = double(member.position + 1) / std::max(1, member.count);
                take(std::move(stage));
            }
        };
        const PageSink forward = [&](EntryPage page) {
            if (!page.page && !page.stageOnly)
                page.skipMessage = archiveMemberMessage(member.name, page.skipMessage);
            page.fraction = (member.position + page.fraction.value_or(1.0)) / std::max(1, member.count);
            take(std::move(page));
        };
        if (isDocumentEntry(member.name)) {
            const QString refusal = readDocumentPages(
                member.bytes, member.name,
                [&](QByteArray page, double fraction) {
                    forward({ std::move(page), {}, fraction });
                },
                poll);
            if (!refusal.isEmpty())
                forward({ {}, refusal, {} });
            unprepared(member.name);
        } else if (isTextEntry(member.name)) {
            textPagesOfBytes(
                member.bytes, member.name, text, compression, cancelled, [&](const QByteArray& page, double fraction) {
                    forward({ page, {}, fraction });
                });
            unprepared(member.name);
        } else if (entryExtension(member.name).compare(QLatin1String(".pdf"), Qt::CaseInsensitive) == 0) {
            producePdfPages(member.name, members, compression, budget, forward, cancelled, &member.bytes);
        } else {
            for (EntryPage& page :
                producePicturePage(member.name, entry.preparation, compression, budget, cancelled, {}, &member.bytes))
                forward(std::move(page));
        }
    };
    forEachArchiveMember(
        path, member,
        [&](const QString& message) {
            take({ {}, message, {} });
        },
        poll, cancelled);
}

// The pages of whatever the entry is: a picture, a PDF, a document or an
// archive. `poll` may throw to stop the long verifying pass of a document;
// the decoders ask `cancelled` per band of rows.
void produceEntryPages(const Entry& entry, int compression, const TextPageOptions& text, MemoryBudget* budget,
    const PageSink& take, const std::function<void()>& poll, const CancelCheck& cancelled)
{
    const QString& path = entry.path;
    if (isArchiveEntry(path)) {
        produceArchivePages(entry, text, compression, budget, take, poll, cancelled);
    } else if (isDocumentEntry(path)) {
        // The selected pages, in the order the selection names them.
        const std::optional<int> count = entry.pages.isAll() ? std::nullopt : documentPageCount(path);
        const QList<int> wanted = count ? entry.pages.pagesOf(*count) : QList<int>();
        QMap<int, QByteArray> kept;
        int index = 0;
        const QString refusal = readDocumentPages(
            path,
            [&](QByteArray page, double fraction) {
                if (!count)
                    take({ std::move(page), {}, fraction });
                else if (wanted.contains(index))
                    kept.insert(index, std::move(page));
                ++index;
            },
            poll);
        if (!refusal.isEmpty())
            take({ {}, refusal, {} });
        else {
            for (qsizetype done = 0; done < wanted.size(); ++done)
                take({ kept.value(wanted[done]), {}, double(done + 1) / double(wanted.size()) });
        }
        if (const QString note = unpreparedNote(path, entry.preparation); !note.isEmpty()) {
            EntryPage stage;
            stage.stageOnly = true;
            stage.note = note;
            take(std::move(stage));
        }
    } else if (entryExtension(path).compare(QLatin1String(".pdf"), Qt::CaseInsensitive) == 0) {
        producePdfPages(path, entry, compression, budget, take, cancelled);
    } else {
        // Decoding is most of a large picture's work: the bar shows it done.
        const auto decoded = [&] {
            EntryPage stage;
            stage.fraction = 0.5;
            stage.stageOnly = true;
            take(std::move(stage));
        };
        for (EntryPage& page : producePicturePage(path, entry.preparation, compression, budget, cancelled, decoded))
            take(std::move(page));
    }
}

// The pages of one entry as a worker makes them, until the writer takes them.
struct EntryStream {
    std::deque<EntryPage> pages;
    bool finished = false;
    std::exception_ptr failure; // a page that could not be made though the entry loaded
};

// Unwinds a worker's entry when the pages stop early.
struct Stopped { };

// Makes the pages of the picture entries (pictures, PDFs, documents) on a
// fixed set of worker threads and hands them out in list order. Workers run
// at most `window` entries ahead of the one handed out next, and at most
// kPagesAhead pages ahead within an entry, so memory holds a worker's picture
// each plus a few finished pages, however long the list or the entry.
class PicturePages {
public:
    PicturePages(EntryList entries, int compression, TextPageOptions text, int workers, CancelCheck cancelled)
        : entries_(std::move(entries))
        , compression_(compression)
        , text_(std::move(text))
        , cancelled_(std::move(cancelled))
        , window_(std::size_t(4 * workers))
        , done_(window_)
    {
        const int threads = std::min(workers, int(entries_.size()));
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

    // The next page of the entry whose turn it is, in list order; waits until
    // it is made. Empty once that entry has no more pages: the next call goes
    // on with the following entry. Throws what stopped the entry.
    std::optional<EntryPage> next()
    {
        std::unique_lock lock(mutex_);
        EntryStream& slot = done_[taken_ % window_];
        changed_.wait(lock, [&] { return !slot.pages.empty() || slot.finished; });
        std::optional<EntryPage> page;
        std::exception_ptr failure;
        if (!slot.pages.empty()) {
            page = std::move(slot.pages.front());
            slot.pages.pop_front();
        } else {
            failure = slot.failure;
            slot = {};
            ++taken_;
        }
        lock.unlock();
        changed_.notify_all();
        if (failure)
            std::rethrow_exception(failure);
        return page;
    }

private:
    static constexpr std::size_t kPagesAhead = 4;

    // Lets each worker finish its current page, then joins them.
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

    void throwIfStopping()
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            throw Stopped();
    }

    // Adds a page to entry `index`, waiting while it is kPagesAhead ahead.
    void add(std::size_t index, EntryPage page)
    {
        std::unique_lock lock(mutex_);
        EntryStream& slot = done_[index % window_];
        changed_.wait(lock, [&] { return stopping_ || slot.pages.size() < kPagesAhead; });
        if (stopping_)
            throw Stopped();
        slot.pages.push_back(std::move(page));
        lock.unlock();
        changed_.notify_all();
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
            std::exception_ptr failure;
            try {
                produceEntryPages(
                    entries_[qsizetype(index)], compression_, text_, &budget_,
                    [&](EntryPage page) { add(index, std::move(page)); }, [this] { throwIfStopping(); }, cancelled_);
            } catch (const Stopped&) {
                return;
            } catch (...) {
                failure = std::current_exception();
            }
            {
                std::lock_guard lock(mutex_);
                EntryStream& slot = done_[index % window_];
                slot.failure = failure;
                slot.finished = true;
            }
            changed_.notify_all();
        }
    }

    const EntryList entries_;
    const std::size_t count_ = std::size_t(entries_.size());
    const int compression_;
    const TextPageOptions text_; // for an archive's text files
    const CancelCheck cancelled_; // asked by the decoders, per band of rows
    const std::size_t window_;
    MemoryBudget budget_ { kPictureMemoryBudget };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t started_ = 0; // entries taken up by workers
    std::size_t taken_ = 0; // entries handed out whole
    bool stopping_ = false;
    std::vector<EntryStream> done_; // slot: index % window_
    std::vector<std::thread> threads_;
};

} // namespace

QString unpreparedNote(const QString& path, const PagePreparation& preparation)
{
    if (preparation.isEmpty())
        return {};
    if (isTextEntry(path))
        return QStringLiteral("a text file is laid out as it is: not prepared");
    if (isDocumentEntry(path))
        return QStringLiteral("a document's pages are copied as they are: not prepared");
    return {};
}

QString entryRefusal(const QString& path)
{
    if (isTextEntry(path) || isDocumentEntry(path) || isArchiveEntry(path))
        return {};
    const QString extension = pictureExtension(path);
    return findPictureFormat(extension) ? QString() : unknownExtensionMessage(extension);
}

EntryExtensions entryExtensions()
{
    EntryExtensions extensions;
    for (const PictureFormat& format : pictureFormats())
        extensions.pictures << QLatin1String(format.extension);
    extensions.documents << QStringLiteral("dat");
    extensions.archives = archiveExtensions();
    extensions.texts << QStringLiteral("txt");
    return extensions;
}

ProducedPages producePages(
    const EntryList& entries, const QString& workDir, const PageOptions& options, const PageProgress& progress)
{
    EntryList pictures;
    for (const Entry& entry : entries) {
        if (!isTextEntry(entry.path))
            pictures << entry;
    }
    // Destroyed before anything thrown here leaves: stops and joins the workers.
    PicturePages picturePages(
        pictures, options.compression, options.text, pageThreads(options.threads), progress.cancelled);

    ProducedPages produced;
    int& pageNo = produced.count;
    for (int index = 0; index < entries.size(); ++index) {
        throwIfCancelled(progress.cancelled);
        if (progress.entryStarted)
            progress.entryStarted(index);
        const QString& entry = entries[index].path;
        if (isTextEntry(entry)) {
            const int first = pageNo;
            FractionDone textProgress;
            if (progress.entryProgress)
                textProgress = [&](double fraction) { progress.entryProgress(index, fraction); };
            const TextPageOptions text = textFileOptions(entry, options.text);
            if (progress.entryNote) {
                if (const QString note = textFileNote(entry, options.text, text); !note.isEmpty())
                    progress.entryNote(index, note);
            }
            TextPageWork work;
            work.threads = options.threads;
            Text2Pictures(entry, workDir, pageNo, text, options.compression, progress.cancelled, textProgress, work);
            produced.entryOfPage.insert(produced.entryOfPage.size(), pageNo - first, index);
            if (progress.entryPrepared) {
                if (const QString note = unpreparedNote(entry, entries[index].preparation); !note.isEmpty())
                    progress.entryPrepared(index, note);
            }
            continue;
        }
        // A picture gives one page; a PDF or a document several.
        const int first = pageNo;
        QList<PreparedSteps> prepared;
        QStringList notes;
        while (std::optional<EntryPage> outcome = picturePages.next()) {
            if (outcome->prepared) {
                outcome->prepared->firstPage = pageNo - first + 1;
                prepared << *outcome->prepared;
            }
            if (!outcome->note.isEmpty())
                notes << outcome->note;
            if (outcome->page) {
                writeFile(workDir + QLatin1Char('/') + pageFileName(pageNo), *outcome->page);
                produced.entryOfPage.append(index);
                ++pageNo;
            } else if (!outcome->stageOnly) {
                throwIfCancelled(progress.cancelled); // a cancelled decode is no skip
                if (progress.entrySkipped)
                    progress.entrySkipped(index, outcome->skipMessage);
            }
            if (outcome->fraction) {
                if (progress.entryProgress)
                    progress.entryProgress(index, *outcome->fraction);
                throwIfCancelled(progress.cancelled);
            }
        }
        if (const QString steps = describeSteps(prepared); !steps.isEmpty())
            notes.prepend(steps);
        if (progress.entryPrepared && !notes.isEmpty())
            progress.entryPrepared(index, notes.join(QStringLiteral("; ")));
    }
    return produced;
}

} // namespace quorvel
