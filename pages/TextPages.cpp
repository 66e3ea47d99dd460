#include "pages/TextPages.h"

#include "core/Colors.h"
#include "core/FileIO.h"
#include "pages/CodePage.h"
#include "pages/PageEncoder.h"
#include "pages/PageLayout.h"
#include "pages/PageThreads.h"
#include "pages/TextFont.h"
#include "pages/TextLayout.h"
#include "pages/TextLines.h"
#include "pages/Utf8Hint.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

// The file name without its folder and without its last extension.
QString headingText(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// Draws laid-out pages in one font.
class TextPageDrawer {
public:
    TextPageDrawer(const TextPageOptions& options, const QString& heading)
        : size_(kPageWidth, std::clamp(options.pageHeight, 1, kMaxPageHeight))
        , device_(1, 1, QImage::Format_RGB32)
        , font_(textFont(options.font))
        , headingFont_(headingFont(options.font))
        , metrics_(font_, &device_)
        , textColor_(colorFromRef(options.font.color))
        , background_(colorFromRef(options.background))
        , heading_(heading)
    {
    }

    QSize pageSize() const { return size_; }
    int lineHeight() const { return textLineHeight(metrics_); }
    // The text font's width of `text`, remembered until the next page is
    // drawn: the layout measures every fragment it places, so drawing needs
    // not shape it a second time for its cell.
    int width(QStringView text)
    {
        const int width = textWidth(metrics_, text);
        measured_[{ text.data(), text.size() }] = width;
        return width;
    }

    // Draws `laidOut` on `page` (pageSize(), RGB32), covering all of it.
    void draw(const LaidOutPage& laidOut, QImage& page)
    {
        page.fill(background_);
        {
            QPainter painter(&page);
            painter.setPen(textColor_);
            if (laidOut.heading)
                drawOpaque(painter, page, headingFont_, heading_, kTextTop, -1);
            for (const PlacedFragment& fragment : laidOut.fragments) {
                const auto known = measured_.find({ fragment.text.data(), fragment.text.size() });
                drawOpaque(
                    painter, page, font_, fragment.text, fragment.y, known == measured_.end() ? -1 : known->second);
            }
        }
        // The views measured so far may point into text that is let go now.
        measured_.clear();
    }

private:
    // Paints the string's cell (advance width, or `width` when known, by the
    // font's height) in the background colour, then its glyphs with the top
    // of the cell at y.
    void drawOpaque(QPainter& painter, QImage& page, const QFont& font, QStringView text, int y, int width)
    {
        const QFontMetrics metrics(font, &page);
        painter.setFont(font);
        if (width < 0)
            width = textWidth(metrics, text);
        painter.fillRect(QRect(kTextLeft, y, width, metrics.height()), background_);
        drawText(painter, metrics, QPoint(kTextLeft, y + metrics.ascent()), text);
    }

    struct ViewHash {
        std::size_t operator()(const std::pair<const QChar*, qsizetype>& view) const
        {
            return std::hash<const QChar*>()(view.first) ^ (std::size_t(view.second) * 0x9E3779B97F4A7C15u);
        }
    };

    QSize size_;
    QImage device_; // the paint device the metrics are taken for: every QImage has its resolution
    QFont font_;
    QFont headingFont_;
    QFontMetrics metrics_;
    QColor textColor_;
    QColor background_;
    QString heading_;
    std::unordered_map<std::pair<const QChar*, qsizetype>, int, ViewHash> measured_;
};

// Encodes drawn pages on worker threads while the caller draws the next ones
// and hands the encoded pages back in the order they came. With no workers
// it encodes each page as it comes. The caller keeps at most a few pages in
// flight, so memory stays flat however long the text.
class PageEncoderPool {
public:
    PageEncoderPool(int workers, int compression)
        : compression_(compression)
    {
        try {
            for (int t = 0; t < workers; ++t)
                threads_.emplace_back([this] { work(); });
        } catch (...) {
            stop();
            throw;
        }
    }

    ~PageEncoderPool() { stop(); }
    PageEncoderPool(const PageEncoderPool&) = delete;
    PageEncoderPool& operator=(const PageEncoderPool&) = delete;

    std::size_t inFlight() const { return jobs_.size(); }

    // An image of `size` for the next page: one whose page is done, or new.
    QImage blankImage(QSize size)
    {
        std::lock_guard lock(mutex_);
        if (!free_.empty()) {
            QImage image = std::move(free_.back());
            free_.pop_back();
            return image;
        }
        return QImage(size, QImage::Format_RGB32);
    }

    void submit(QImage page)
    {
        auto job = std::make_shared<Job>();
        job->page = std::move(page);
        if (threads_.empty()) {
            encode(*job);
            jobs_.push_back(std::move(job));
            return;
        }
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(job);
            queue_.push_back(std::move(job));
        }
        changed_.notify_all();
    }

    bool oldestDone()
    {
        std::lock_guard lock(mutex_);
        return !jobs_.empty() && jobs_.front()->done;
    }

    // The oldest page's PNG, once encoded; throws what encoding threw.
    QByteArray takeOldest()
    {
        std::unique_lock lock(mutex_);
        const std::shared_ptr<Job> job = jobs_.front();
        finished_.wait(lock, [&] { return job->done; });
        jobs_.pop_front();
        free_.push_back(std::move(job->page));
        if (job->failure)
            std::rethrow_exception(job->failure);
        return std::move(job->png);
    }

private:
    struct Job {
        QImage page;
        QByteArray png;
        std::exception_ptr failure;
        bool done = false;
    };

    void encode(Job& job)
    {
        try {
            job.png = encodePage(job.page, compression_);
        } catch (...) {
            job.failure = std::current_exception();
        }
        job.done = true;
    }

    void work()
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (stopping_)
                    return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            Job result;
            try {
                result.png = encodePage(job->page, compression_);
            } catch (...) {
                result.failure = std::current_exception();
            }
            {
                std::lock_guard lock(mutex_);
                job->png = std::move(result.png);
                job->failure = result.failure;
                job->done = true;
            }
            finished_.notify_all();
        }
    }

    // Lets each worker finish its current page, then joins them.
    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
        threads_.clear();
    }

    const int compression_;
    std::mutex mutex_;
    std::condition_variable changed_; // work queued, or stopping
    std::condition_variable finished_; // a page encoded
    std::deque<std::shared_ptr<Job>> jobs_; // in page order, until taken
    std::deque<std::shared_ptr<Job>> queue_; // not yet started
    std::vector<QImage> free_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Pages in flight per encoding worker: enough that a worker never waits for
// the drawing, few enough that memory stays flat.
constexpr std::size_t kPagesInFlightPerWorker = 2;

// The length of the complete lines at the start of `text`: up to its last
// line end, unless that is a CR at the very end, which an LF may follow in
// the next block.
qsizetype completeLinesLength(QStringView text)
{
    qsizetype end = text.size();
    if (end > 0 && text[end - 1] == u'\r')
        --end;
    for (qsizetype i = end; i > 0; --i) {
        if (text[i - 1] == u'\r' || text[i - 1] == u'\n')
            return i;
    }
    return 0;
}

// A piece of the text handed to the layout, kept while pages may still
// show it, with how far into the file (0..1) it starts and ends.
struct HeldText {
    QString text;
    double from = 0.0;
    double to = 0.0;
    double tail = 0.0; // the share at its end not laid out, handed in again with the next piece
};

// How much of the file lies on pages up to and including `page`: the end of
// its last fragment that is a view into the text (a blank line's space is
// not), or `before` when it has none.
double fractionOnPages(const std::deque<HeldText>& held, const LaidOutPage& page, double before)
{
    for (auto it = page.fragments.rbegin(); it != page.fragments.rend(); ++it) {
        const QChar* end = it->text.data() + it->text.size();
        for (const HeldText& piece : held) {
            const QChar* begin = piece.text.constData();
            if (it->text.data() >= begin && end <= begin + piece.text.size() && !piece.text.isEmpty())
                return std::max(
                    before, piece.from + (piece.to - piece.from) * double(end - begin) / double(piece.text.size()));
        }
    }
    return before;
}

// Encoder threads beside the one that draws: none when a single thread makes the pages.
int encoderWorkers(int threads)
{
    const int count = pageThreads(threads);
    return count == 1 ? 0 : count;
}

} // namespace

namespace {

// The text's bytes block by block, from a file or from memory.
struct TextSource {
    std::function<QByteArray(qsizetype maxBytes)> read; // empty at the end
    std::int64_t size = 0;
};

// Lays the text out and hands each encoded page to `put`, in order, with how
// much of the text is on pages.
void renderTextPages(const TextSource& source, const QString& heading, const TextPageOptions& options, int compression,
    const CancelCheck& cancelled, const TextPageWork& work,
    const std::function<void(const QByteArray& png, double fraction)>& put)
{
    TextDecoder decoder(options.font.charset);
    // A font too large for a line on the page is drawn at the largest size that fits.
    TextPageOptions fitted = options;
    fitted.font.pointSize = fittedFontSize(options.font, std::clamp(options.pageHeight, 1, kMaxPageHeight));
    TextPageDrawer drawer(fitted, heading);
    const int workers = encoderWorkers(work.threads);
    PageEncoderPool pool(workers, compression);
    const std::size_t window = std::max<std::size_t>(1, kPagesInFlightPerWorker * std::size_t(workers));

    std::deque<double> fractions; // of the pages in flight
    const auto writeOldest = [&] {
        const QByteArray png = pool.takeOldest();
        const double fraction = fractions.front();
        fractions.pop_front();
        put(png, fraction);
    };

    std::deque<HeldText> held;
    double pagesFraction = 0.0;
    bool finishing = false; // the pages left once the whole file is read end it
    const TextLayoutParams params { drawer.pageSize().height(), drawer.lineHeight(), options.addFileName };
    TextPageLayout layout(
        params, [&drawer](QStringView fragment) { return drawer.width(fragment); },
        [&](const LaidOutPage& page) {
            if (cancelled && cancelled()) {
                // The pages drawn before were not cancelled: they are written.
                while (pool.inFlight() > 0)
                    writeOldest();
                throw Cancelled();
            }
            while (pool.inFlight() >= window)
                writeOldest();
            QImage image = pool.blankImage(drawer.pageSize());
            drawer.draw(page, image);
            pagesFraction = finishing ? 1.0 : fractionOnPages(held, page, pagesFraction);
            fractions.push_back(pagesFraction);
            pool.submit(std::move(image));
            // The next page starts in the newest piece at the earliest.
            while (held.size() > 1)
                held.pop_front();
            while (pool.oldestDone())
                writeOldest();
        });

    // Read in blocks; whole lines go to the layout, and of a line whose end
    // has not been read all but a short tail, which waits in `pending` for
    // the next block. Memory thus stays flat however long a line is.
    const double fileBytes = double(std::max<std::int64_t>(source.size, 1));
    const qsizetype blockBytes = std::max<qsizetype>(1, work.blockBytes);
    std::int64_t bytesRead = 0;
    QString pending;
    for (bool last = false; !last;) {
        const QByteArray block = source.read(blockBytes);
        bytesRead += block.size();
        last = block.size() < blockBytes;
        pending += decoder.decode(block, last);
        last = last || decoder.ended();
        if (pending.isEmpty())
            continue;
        // The piece keeps `pending`'s buffer, which the fragments view.
        HeldText piece;
        piece.from = held.empty() ? 0.0 : held.back().to - (held.back().to - held.back().from) * held.back().tail;
        piece.to = last ? 1.0 : std::max(piece.from, std::min(1.0, double(bytesRead) / fileBytes));
        piece.text = std::move(pending);
        pending = QString();
        held.push_back(std::move(piece));
        HeldText& newest = held.back();
        const QStringView text(newest.text);
        const qsizetype complete = last ? text.size() : completeLinesLength(text);
        for (const LineSpan& span : splitTextLines(text.first(complete)))
            layout.addLine(text.sliced(span.start, span.length));
        qsizetype used = complete;
        if (!last) {
            // A CR at the very end may be the first half of a line end.
            const QStringView open = text.sliced(complete);
            used += layout.addLineStart(open.endsWith(u'\r') ? open.chopped(1) : open);
            pending = text.sliced(used).toString();
        }
        newest.tail = double(text.size() - used) / double(text.size());
    }
    finishing = true;
    layout.finish();
    while (pool.inFlight() > 0)
        writeOldest();
}

} // namespace

void Text2Pictures(const QString& path, const QString& workDir, int& pageNo, const TextPageOptions& options,
    int compression, const CancelCheck& cancelled, const FractionDone& progress, const TextPageWork& work)
{
    const TextPageOptions read = textFileOptions(path, options);
    FileBlockReader file(path);
    const TextSource source { [&file](qsizetype maxBytes) { return file.read(maxBytes); }, file.size() };
    renderTextPages(
        source, headingText(path), read, compression, cancelled, work, [&](const QByteArray& png, double fraction) {
            const QString name = pageFileName(pageNo);
            ++pageNo;
            writeFile(workDir + QLatin1Char('/') + name, png);
            if (progress)
                progress(fraction);
        });
}

void textPagesOfBytes(const QByteArray& text, const QString& name, const TextPageOptions& options, int compression,
    const CancelCheck& cancelled, const std::function<void(const QByteArray& png, double fraction)>& take)
{
    qsizetype offset = 0;
    const TextSource source { [&](qsizetype maxBytes) {
                                 const QByteArray block = text.mid(offset, maxBytes);
                                 offset += block.size();
                                 return block;
                             },
        text.size() };
    TextPageWork work;
    work.threads = 1; // the caller is one of several page workers already
    TextPageOptions read = options;
    if (detectsUtf8(options) && isUtf8Text(text))
        read.font.charset = kUtf8Charset;
    renderTextPages(source, headingText(name), read, compression, cancelled, work, take);
}

} // namespace quorvel
