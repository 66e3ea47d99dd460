#include "preparation/PagePreparer.h"

#include "core/Error.h"
#include "pictures/PictureLoader.h"
#include "preparation/Deskew.h"
#include "preparation/FitWidth.h"
#include "preparation/Gutter.h"
#include "preparation/PreparationGeometry.h"
#include "preparation/ScanCleanup.h"
#include "preparation/ScanDecision.h"
#include "preparation/ScanGray.h"
#include "preparation/Trim.h"

#include <QTransform>
#include <algorithm>
#include <functional>
#include <memory>

namespace quorvel {

namespace {

// The region `rotated` of `whole` (in the turned picture's pixels) as a
// picture of its own, turned: only the region is copied.
QImage regionTurned(const QImage& whole, const QRect& region, int rotate)
{
    const QRect source = unrotatedRect(region, whole.size(), rotate);
    if (rotate == 0)
        return source == whole.rect() ? whole : whole.copy(source);
    // A view of the region's pixels; the turn makes the copy.
    const QImage view(whole.constScanLine(source.y()) + std::size_t(source.x()) * 4, source.width(), source.height(),
        whole.bytesPerLine(), whole.format());
    QImage turned = rotate == 180 ? view.mirrored(true, true) : view.transformed(QTransform().rotate(rotate));
    if (turned.isNull())
        throw std::bad_alloc();
    return turned;
}

} // namespace

QList<QImage> preparePictures(Picture picture, const PagePreparation& asked, PreparedSteps* steps)
{
    PagePreparation preparation = asked;
    const QSize nominal = picture.size();
    const QSize rotated = rotatedSize(nominal, preparation.rotate);
    if (const QString refusal = cropRefusal(preparation, rotated); !refusal.isEmpty())
        throw Error(refusal);
    QSize drawn = preparedDrawSize(nominal, preparation);
    // A page drawn from vectors comes rendered as fine as its pages need
    // (preparedRenderSize), finer than its nominal size: taken as it is.
    if (const QSize held = picture.pixelSize(); held.width() > nominal.width() || held.height() > nominal.height())
        drawn = held;

    QImage work;
    {
        QImage whole = picture.render(drawn);
        picture = Picture();
        if (whole.isNull())
            throw std::bad_alloc();
        if (whole.format() != QImage::Format_RGB32 && whole.format() != QImage::Format_ARGB32_Premultiplied)
            whole = std::move(whole).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QSize turned = rotatedSize(whole.size(), preparation.rotate);
        const QRect region
            = preparation.crop ? scaledCrop(*preparation.crop, rotated, turned) : QRect(QPoint(0, 0), turned);
        work = regionTurned(whole, region, preparation.rotate);
    }

    if (preparation.scan)
        preparation = decideScanSteps(work, asked);
    PreparedSteps done;
    done.applied = preparation;
    done.scan = asked.scan;
    done.splitRefused = preparation.split != PagePreparation::Split::None && work.width() <= work.height();

    QList<QImage> pages;
    if (preparation.split != PagePreparation::Split::None && work.width() > work.height()) {
        const int gutter = findGutter(work);
        QImage left = work.copy(0, 0, gutter, work.height());
        QImage right = work.copy(gutter, 0, work.width() - gutter, work.height());
        if (left.isNull() || right.isNull())
            throw std::bad_alloc();
        if (preparation.split == PagePreparation::Split::LeftFirst)
            pages << std::move(left) << std::move(right);
        else
            pages << std::move(right) << std::move(left);
    } else {
        pages << work;
    }
    work = QImage();

    QList<QImage> prepared;
    for (QImage& page : pages) {
        // Cleaning up comes first: straighten and trim then find the lines
        // and the content on white paper without specks, shadows or borders,
        // and what turning and cutting bring in is the same white (light
        // falling off would leave the flat paper brought in lighter than the
        // page beside it).
        if (preparation.clean)
            cleanUpScan(page);
        // The paper's colour, for what turning and cutting bring in.
        QRgb paper = qRgb(255, 255, 255);
        if (preparation.deskew || preparation.trim) {
            // One reduced copy serves every detection of the page.
            const ScanGray gray = scanGray(page, kPageScanSide);
            paper = preparation.clean ? paper : paperColour(page, gray);
            const std::vector<std::uint8_t> ink = pageInk(gray);
            const double degrees = preparation.deskew ? detectSkew(gray, ink) : 0.0;
            done.turns << degrees;
            if (preparation.trim)
                clearBorder(page, gray, ink, paper); // before turning, while it still lies at the edges
            // No box (not trimming, or nothing on the page): all of it, straightened.
            const QRect box = preparation.trim ? contentBox(gray, ink, page.size(), degrees) : QRect();
            done.untrimmed += preparation.trim && box.isEmpty() ? 1 : 0;
            page = straightenedContent(page, degrees, box, paper);
        } else if (preparation.fitWidth && !preparation.clean) {
            paper = paperColour(page);
        }
        if (preparation.fitWidth) {
            if (!page.isNull())
                done.enlargement = std::max(done.enlargement, double(kPreparedPageSide) / page.width());
            prepared << fitToWidth(page, paper);
            page = QImage();
            continue;
        }
        if (!page.isNull()) // the page rule's scale
            done.enlargement = std::max(done.enlargement,
                std::min(double(kPreparedPageSide) / page.width(), double(kPreparedPageSide) / page.height()));
        prepared << std::exchange(page, QImage());
    }
    done.pages = int(prepared.size());
    if (steps)
        *steps = std::move(done);
    return prepared;
}

namespace {

// Bytes the preparation of a picture of `nominal` size drawn at `drawn`
// holds at most beside the decoded picture.
std::uint64_t preparationMemoryAt(QSize nominal, QSize drawn, const PagePreparation& preparation)
{
    const std::uint64_t whole = std::uint64_t(drawn.width()) * std::uint64_t(drawn.height()) * 4;
    std::uint64_t region = whole;
    if (preparation.crop && cropRefusal(preparation, rotatedSize(nominal, preparation.rotate)).isEmpty()) {
        const QRect scaled = scaledCrop(
            *preparation.crop, rotatedSize(nominal, preparation.rotate), rotatedSize(drawn, preparation.rotate));
        region = std::uint64_t(scaled.width()) * std::uint64_t(scaled.height()) * 4;
    }
    // The whole drawn (when the decoder held it larger), then at most three
    // copies of the region at a time: turned, split or straightened, trimmed;
    // cleaning up works on the page in place.
    return whole + 3 * region + (preparation.clean ? scanCleanupMemory(region / 4) : 0);
}

using SizeRule = std::function<QSize(QSize, const PagePreparation&)>;

PreparedDecoding decodingAt(const PagePreparation& preparation, ReserveFn reserve, SizeRule sizeFor)
{
    // The nominal size the decoder asked the draw size for, if it asked.
    auto nominal = std::make_shared<QSize>();
    PreparedDecoding decoding;
    decoding.drawSize = [preparation, nominal, sizeFor](QSize size) {
        *nominal = size;
        return sizeFor(size, preparation);
    };
    if (reserve) {
        decoding.reserveMemory = [preparation, nominal, sizeFor, reserve = std::move(reserve)](std::uint64_t bytes) {
            // A decoder that never asked decodes the whole: the copies are no larger.
            const std::uint64_t extra = nominal->isEmpty()
                ? 3 * bytes
                : preparationMemoryAt(*nominal, sizeFor(*nominal, preparation), preparation);
            reserve(bytes + extra);
        };
    }
    return decoding;
}

} // namespace

std::uint64_t preparationMemory(QSize nominal, const PagePreparation& preparation)
{
    return preparationMemoryAt(nominal, preparedDrawSize(nominal, preparation), preparation);
}

PreparedDecoding preparedDecoding(const PagePreparation& preparation, ReserveFn reserve)
{
    return decodingAt(preparation, std::move(reserve), preparedDrawSize);
}

PreparedDecoding preparedRendering(const PagePreparation& preparation, ReserveFn reserve, double finer)
{
    return decodingAt(preparation, std::move(reserve), [finer](QSize nominal, const PagePreparation& preparation) {
        return preparedRenderSize(nominal, preparation, finer);
    });
}

QList<Picture> preparedPagePictures(
    const QString& path, const PagePreparation& preparation, const CancelCheck& cancelled, PreparedSteps* steps)
{
    Picture picture;
    const PreparedDecoding decoding = preparedDecoding(preparation, {});
    loadPicture(picture, path, decoding.drawSize, {}, cancelled);
    QList<Picture> pages;
    for (QImage& image : preparePictures(std::move(picture), preparation, steps))
        pages << Picture(std::make_shared<RasterPicture>(std::move(image)));
    return pages;
}

} // namespace quorvel
