#include "pictures/PdfDocument.h"

#include "core/Error.h"
#include "pictures/PdfDeclaredObjects.h"

#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <poppler-qt6.h>

namespace quorvel {

namespace {

// A page still rendering after this long is given up.
constexpr std::chrono::seconds kMaxRenderTime { 20 };

QString pdfMessage(const QString& reason)
{
    return QStringLiteral("PDF: %1").arg(reason);
}

QString pageMessage(int index, const QString& reason)
{
    return pdfMessage(QStringLiteral("page %1 %2").arg(index + 1).arg(reason));
}

// Poppler writes its complaints about damaged files to stderr; the loader's
// message says what matters.
void silencePoppler()
{
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant()); });
}

// Poppler asks this between the page's drawing operators (not inside one:
// a single huge image is drawn whole before it is asked again).
struct RenderWatch {
    std::chrono::steady_clock::time_point deadline;
    const CancelCheck* cancelled = nullptr;
    bool aborted = false;
    bool wasCancelled = false;
};

bool shouldStopRender(const QVariant& payload)
{
    auto* watch = static_cast<RenderWatch*>(payload.value<void*>());
    if (*watch->cancelled && (*watch->cancelled)())
        watch->wasCancelled = true;
    else if (std::chrono::steady_clock::now() > watch->deadline)
        watch->aborted = true;
    return watch->wasCancelled || watch->aborted;
}

// The page's height when it is 480 wide, kept within the raster limits: a
// page of absurd proportions still gets a size, and is drawn as a sliver.
int nominalHeight(QSizeF points)
{
    const double rows = std::round(480.0 * points.height() / points.width());
    return int(std::clamp(rows, 1.0, double(kMaxPictureSide)));
}

} // namespace

PdfDocument::PdfDocument(const QByteArray& bytes)
{
    silencePoppler();
    const std::span<const std::uint8_t> raw(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    if (const std::int64_t declared = declaredObjectCount(raw); declared > maxDeclaredObjects(raw.size()))
        throw Error(pdfMessage(QStringLiteral("the file names %1 objects; a file of %2 bytes holds at most %3")
                                   .arg(declared)
                                   .arg(raw.size())
                                   .arg(maxDeclaredObjects(raw.size()))));
    document_ = Poppler::Document::loadFromData(bytes);
    if (!document_)
        throw Error(pdfMessage(QStringLiteral("the file is damaged or is not a PDF")));
    if (document_->isLocked())
        throw Error(pdfMessage(QStringLiteral("the file is encrypted and needs a password")));
    pageCount_ = document_->numPages();
    if (pageCount_ < 1)
        throw Error(pdfMessage(QStringLiteral("the file has no pages")));
    if (pageCount_ > kMaxPdfPages)
        throw Error(pdfMessage(
            QStringLiteral("the file has %1 pages; at most %2 are taken").arg(pageCount_).arg(kMaxPdfPages)));
    document_->setPaperColor(Qt::white);
    document_->setRenderHint(Poppler::Document::Antialiasing);
    document_->setRenderHint(Poppler::Document::TextAntialiasing);
}

PdfDocument::~PdfDocument() = default;

DecodeResult PdfDocument::renderPage(
    int index, const DrawSizeFn& drawSize, const ReserveFn& reserveMemory, const CancelCheck& cancelled) const
{
    try {
        return render(index, drawSize, reserveMemory, cancelled);
    } catch (const std::bad_alloc&) {
        return DecodeResult::failure(pageMessage(index, QStringLiteral("cannot be rendered: out of memory")));
    }
}

DecodeResult PdfDocument::render(
    int index, const DrawSizeFn& drawSize, const ReserveFn& reserveMemory, const CancelCheck& cancelled) const
{
    const std::unique_ptr<Poppler::Page> page = document_->page(index);
    if (!page)
        return DecodeResult::failure(pageMessage(index, QStringLiteral("cannot be read")));
    const QSizeF points = page->pageSizeF();
    if (!(points.width() > 0 && points.height() > 0 && std::isfinite(points.width()) && std::isfinite(points.height())))
        return DecodeResult::failure(pageMessage(index, QStringLiteral("has no size")));

    // The size is settled before rendering: at most 480 x 65535 pixels, and
    // 480 x 480 at most when the page's draw size is known; finer only for a
    // prepared page whose draw size asks it, within the raster limits.
    const QSize nominal(480, nominalHeight(points));
    QSize target = drawSize ? drawSize(nominal) : nominal;
    if (target.width() > nominal.width() || target.height() > nominal.height()) {
        if (!checkRasterSize(target.width(), target.height()).isEmpty())
            target = nominal;
    }
    target = target.expandedTo(QSize(1, 1));
    if (reserveMemory)
        reserveMemory(std::uint64_t(target.width()) * std::uint64_t(target.height()) * 4 * 2);

    RenderWatch watch { std::chrono::steady_clock::now() + kMaxRenderTime, &cancelled };
    const double xres = 72.0 * target.width() / points.width();
    const double yres = 72.0 * target.height() / points.height();
    const QImage rendered = page->renderToImage(xres, yres, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr,
        &shouldStopRender, QVariant::fromValue(static_cast<void*>(&watch)));
    if (watch.wasCancelled)
        return DecodeResult::failure(cancelledMessage());
    if (watch.aborted)
        return DecodeResult::failure(pageMessage(index,
            QStringLiteral("took more than %1 seconds to render").arg(std::chrono::seconds(kMaxRenderTime).count())));
    if (rendered.isNull())
        return DecodeResult::failure(pageMessage(index, QStringLiteral("cannot be rendered")));

    // Transparent areas show white, as on paper.
    QImage onWhite(target, QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    {
        QPainter painter(&onWhite);
        painter.drawImage(QRect(QPoint(0, 0), target), rendered);
    }
    return DecodeResult::success(std::make_shared<RasterPicture>(std::move(onWhite), nominal));
}

DecodeResult decodePdf(const DecodeRequest& request)
{
    // The bytes outlive the document, which only reads them.
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char*>(request.bytes.data()), qsizetype(request.bytes.size()));
    try {
        const PdfDocument document(bytes);
        return document.renderPage(0, request.drawSize, request.reserveMemory, request.cancelled);
    } catch (const Error& error) {
        return DecodeResult::failure(error.message());
    } catch (const std::bad_alloc&) {
        return DecodeResult::failure(pdfMessage(QStringLiteral("out of memory")));
    }
}

} // namespace quorvel
