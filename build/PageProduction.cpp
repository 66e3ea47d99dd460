#include "build/PageProduction.h"

#include "build/PageEncoder.h"
#include "build/PageLayout.h"
#include "core/Error.h"
#include "core/FileIO.h"
#include "pictures/PictureLoader.h"

#include <QThread>
#include <cstring>
#include <deque>
#include <future>
#include <optional>

namespace quorvel {

namespace {

// The picture's drawn pixels (premultiplied) on a black page: over black,
// premultiplied colour is the composite, so the rows are copied as they are.
QImage composeOnBlack(const Picture& picture, const PageLayout& layout)
{
    QImage page(layout.page, QImage::Format_RGB32);
    page.fill(Qt::black);
    if (layout.drawn.isEmpty())
        return page;
    const QImage drawn = picture.render(layout.drawn).convertToFormat(QImage::Format_ARGB32_Premultiplied);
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

struct PictureOutcome {
    std::optional<QByteArray> page; // empty: skipped
    QString skipMessage;
    std::exception_ptr failure; // a page that could not be made though the picture loaded
};

PictureOutcome producePicturePage(const QString& path, int compression)
{
    PictureOutcome outcome;
    Picture picture;
    try {
        loadPicture(picture, path, [](QSize nominal) { return pageLayoutFor(nominal).drawn; });
    } catch (const Error& error) {
        outcome.skipMessage = error.message();
        return outcome;
    } catch (const std::bad_alloc&) {
        outcome.skipMessage = QStringLiteral("Not enough memory to load the picture.");
        return outcome;
    }
    try {
        if (isCopiedUnchanged(path, picture.size()))
            outcome.page = readWholeFile(path);
        else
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

int producePages(
    const QStringList& entries, const QString& workDir, const PageOptions& options, const PageProgress& progress)
{
    // Pictures ahead of the writer are prepared in parallel; the window of
    // pending pictures is bounded so memory does not grow with the list.
    const int window = 2 * workerCount(options);
    std::deque<std::pair<int, std::future<PictureOutcome>>> pending;
    int nextToSchedule = 0;
    auto schedule = [&] {
        while (nextToSchedule < entries.size() && int(pending.size()) < window) {
            const int index = nextToSchedule++;
            if (isTextEntry(entries[index]))
                continue;
            pending.emplace_back(
                index, std::async(std::launch::async, producePicturePage, entries[index], options.compression));
        }
    };

    int pageNo = 0;
    try {
        for (int index = 0; index < entries.size(); ++index) {
            schedule();
            if (progress.entryStarted)
                progress.entryStarted(index);
            const QString& entry = entries[index];
            if (isTextEntry(entry)) {
                Text2Pictures(entry, workDir, pageNo, options.text);
                continue;
            }
            PictureOutcome outcome = pending.front().second.get();
            pending.pop_front();
            if (outcome.failure)
                std::rethrow_exception(outcome.failure);
            if (!outcome.page) {
                if (progress.entrySkipped)
                    progress.entrySkipped(entry, outcome.skipMessage);
                continue;
            }
            writeFile(workDir + QLatin1Char('/') + pageFileName(pageNo), *outcome.page);
            ++pageNo;
        }
    } catch (...) {
        for (auto& job : pending)
            job.second.wait();
        throw;
    }
    return pageNo;
}

} // namespace quorvel
