/*
 * Gives an entry's page count and a function that returns a page by index, choosing the route by
 * the kind of entry. Texts, prepared pictures and plain pictures are made before previewOf
 * returns, so their errors come from previewOf itself. Pages of an unprepared PDF or a document
 * with a readable header are made at each call of the function, which can then throw. Those
 * functions capture copies or shared ownership, so they do not depend on the Entry staying alive.
 */
#include "pages/EntryPreview.h"

#include "core/Error.h"
#include "core/FileIO.h"
#include "pages/ArchiveEntry.h"
#include "pages/DocumentInput.h"
#include "pages/PageLayout.h"
#include "pages/PageProduction.h"
#include "pages/Utf8Hint.h"
#include "pictures/PdfDocument.h"
#include "pictures/PictureLoader.h"
#include "preparation/PagePreparer.h"

#include <memory>

namespace quorvel {

namespace {

// A text's first page needs no more than its first bytes.
constexpr qsizetype kTextPreviewBytes = 256 * 1024;

Picture pictureOfPng(const QByteArray& png)
{
    // Empty bytes fail to load too, so a document page that was not found ends as this Error.
    QImage image;
    if (!image.loadFromData(png, "PNG"))
        throw Error(QStringLiteral("The page cannot be shown."));
    return Picture(std::make_shared<RasterPicture>(std::move(image)));
}

EntryPreview one(Picture picture)
{
    return { 1, [picture](int) { return picture; } };
}

EntryPreview textPreview(const QString& path, const TextPageOptions& options)
{
    // The whole file decides the script, as when the pages are made.
    const TextPageOptions read = textFileOptions(path, options);
    FileBlockReader file(path);
    const QByteArray start = file.read(kTextPreviewBytes);
    QByteArray first;
    try {
        // Level 1 spends little on compressing a PNG that is decoded again at once.
        textPagesOfBytes(
            start, path, read, 1, [&] { return !first.isEmpty(); },
            [&](const QByteArray& png, double) {
                // Keeps the first page even if another arrives before the stop takes effect.
                if (first.isEmpty())
                    first = png;
            });
    } catch (const Cancelled&) {
        // Stopped after the first page: the rest is not shown.
    }
    if (first.isEmpty())
        return {};
    return one(pictureOfPng(first));
}

// The prepared pages of a picture file (a PDF's first page), with what was done to them.
EntryPreview preparedPreview(const Entry& entry)
{
    // Filled by preparedPagePictures, so that call has to come before describeSteps reads it.
    PreparedSteps steps;
    const QList<Picture> pages = preparedPagePictures(entry.path, entry.preparation, {}, &steps);
    return { int(pages.size()), [pages](int index) { return pages.value(index); }, describeSteps({ steps }) };
}

EntryPreview pdfPreview(const Entry& entry, const DrawSizeFn& drawSize)
{
    if (!entry.preparation.isEmpty())
        return preparedPreview(entry);
    // Shared because std::function copies its closure: the copies use one open document, which
    // lives as long as the preview.
    auto document = std::make_shared<PdfDocument>(readWholeFile(entry.path));
    // Maps preview positions to document pages, both counted from 0: if the selection gives {2,
    // 4}, preview index 1 renders page 4.
    const QList<int> pages = entry.pages.pagesOf(document->pageCount());
    return { int(pages.size()), [document, pages, drawSize](int index) {
                DecodeResult result = document->renderPage(pages.value(index), drawSize);
                if (!result.ok())
                    throw Error(result.error);
                return Picture(std::move(result.picture));
            } };
}

EntryPreview documentPreview(const Entry& entry)
{
    const std::optional<int> count = documentPageCount(entry.path);
    // Without a count, the first page is loaded at once, so a document the reader refuses throws
    // its message from here.
    if (!count)
        return one([&] {
            Picture first;
            loadDocumentFirstPage(first, entry.path);
            return first;
        }());
    const QList<int> pages = entry.pages.pagesOf(*count);
    const QString path = entry.path;
    return { int(pages.size()), [path, pages](int index) {
                const int wanted = pages.value(index);
                QByteArray found;
                int at = 0;
                // Each call goes through the whole document again and keeps one page in memory.
                // For `wanted` 2, pages 0 and 1 are let go and the third is moved into `found`.
                const QString refusal = readDocumentPages(path, [&](QByteArray page, double) {
                    if (at++ == wanted)
                        found = std::move(page);
                });
                if (!refusal.isEmpty())
                    throw Error(refusal);
                return pictureOfPng(found);
            } };
}

} // namespace

EntryPreview previewOf(const Entry& entry, const TextPageOptions& text, const DrawSizeFn& drawSize)
{
    const QString& path = entry.path;
    if (isTextEntry(path) || isDocumentEntry(path)) {
        EntryPreview preview = isTextEntry(path) ? textPreview(path, text) : documentPreview(entry);
        preview.note = unpreparedNote(path, entry.preparation);
        return preview;
    }
    if (isArchiveEntry(path))
        return {};
    // Tested before the preparation, as an unprepared PDF would otherwise reach loadPicture and
    // lose its page selection.
    if (entryExtension(path).compare(QLatin1String(".pdf"), Qt::CaseInsensitive) == 0)
        return pdfPreview(entry, drawSize);
    if (!entry.preparation.isEmpty())
        return preparedPreview(entry);
    Picture picture;
    loadPicture(picture, path, drawSize);
    return one(picture);
}

} // namespace quorvel
