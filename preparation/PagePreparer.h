// The one step between decoding a picture entry and the page rule: the
// picture rotated, cropped, split at its gutter, cleaned up, straightened,
// trimmed and fit to width as its entry's preparation says, giving the
// pictures its pages are made of. Also the decoder's callbacks for such a
// picture (so it decodes no more pixels than the pages need) and the
// preview's way to see the prepared pages of a file.
#pragma once

#include "core/CancelCheck.h"
#include "core/PagePreparation.h"
#include "pictures/Decoder.h"
#include "pictures/Picture.h"
#include "preparation/PreparedSteps.h"

#include <QImage>
#include <QList>
#include <cstdint>

namespace quorvel {

// The pictures of the pages, in page order, of `picture` prepared: decoded
// at preparedDrawSize (or larger; a picture held finer than its nominal size
// is taken at the size it is held). Each goes through the page rule, except
// fit to width's pieces, which are pages already (480 wide, at most 480
// high). `picture` is let go of as soon as its pixels are taken. A scan's
// steps are decided once the picture is rotated and cropped (see
// decideScanSteps). What was done goes to `steps` when given, with the
// largest factor by which a page is enlarged on its way to its page (fit to
// width or the page rule): above 1 where trimming left less than the page.
// Throws Error naming the crop when it lies outside the picture;
// std::bad_alloc when memory runs out.
QList<QImage> preparePictures(Picture picture, const PagePreparation& preparation, PreparedSteps* steps = nullptr);

// Bytes the preparation of a picture of `nominal` size holds at most beside
// the decoded picture.
std::uint64_t preparationMemory(QSize nominal, const PagePreparation& preparation);

// The decoder's callbacks for a picture with `preparation`: its draw size,
// and `reserve` asked for the decoder's bytes and the preparation's
// together (one share, so the budget holds for several pictures at once).
struct PreparedDecoding {
    DrawSizeFn drawSize;
    ReserveFn reserveMemory;
};
PreparedDecoding preparedDecoding(const PagePreparation& preparation, ReserveFn reserve);

// The same for a page drawn from vectors (a PDF page), which renders at any
// size: its draw size is preparedRenderSize (`finer` times that), finer than
// its nominal size where the pages need it, and preparePictures takes it as
// rendered.
PreparedDecoding preparedRendering(const PagePreparation& preparation, ReserveFn reserve, double finer = 1.0);

// For the preview: the prepared page pictures of the picture file `path`
// (a PDF's first page), as the build makes them before the page rule.
// What was done goes to `steps` when given. Throws Error as loadPicture
// does, or naming a crop outside the picture.
QList<Picture> preparedPagePictures(const QString& path, const PagePreparation& preparation,
    const CancelCheck& cancelled = {}, PreparedSteps* steps = nullptr);

} // namespace quorvel
