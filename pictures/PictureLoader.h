// The picture-format table and the loader that picks a decoder by a file's
// extension alone (never by its content).
#pragma once

#include "pictures/Decoder.h"

#include <QString>
#include <span>

namespace quorvel {

struct PictureFormat {
    const char* extension; // lower case, without "."
    const char* description; // the German source text; the open dialog's filter shows it translated
    DecodeFn decode;
};

// The formats in the order they are entered: wmf, emf, ico, bmp, png, jpeg,
// jpg, ani, gif, then tif, tiff, webp, pdf (a PDF's first page; a build takes
// every page).
std::span<const PictureFormat> pictureFormats();

// The open-picture dialog's filters as Qt file-dialog name filters
// ("Text (*.x *.y)"): "Alle (...)" first, then one per format: the nine
// original ones from the last to the first, then the added ones (tif, tiff,
// webp, pdf) in order, then "Archives (*.tar.gz *.zip ...)" and "Documents
// (*.dat)"; "Alle" holds every one of these patterns and `moreInAll` (the
// files of other kinds that the dialog also takes) after them.
QStringList pictureNameFilters(const QStringList& moreInAll = {});

// The extension as the loader sees it: the file name's part after its last
// ".", as written; empty when the name has none.
QString pictureExtension(const QString& path);

// Finds the format for an extension, comparing without regard to case from
// the last table entry to the first; nullptr when none matches.
const PictureFormat* findPictureFormat(const QString& extension);

// "Unbekannte Bilddateierweiterung (.ext)": no format has that extension.
QString unknownExtensionMessage(const QString& extension);

// Loads `path` into `target`. Throws Error with "Unbekannte
// Bilddateierweiterung (.ext)", the file layer's open message, or the
// decoder's message; on failure `target` keeps what it held. `reserveMemory`
// and `cancelled` as in DecodeRequest.
void loadPicture(Picture& target, const QString& path, const DrawSizeFn& drawSize = {},
    const ReserveFn& reserveMemory = {}, const CancelCheck& cancelled = {});

// The same for a file held in memory (an archive's member): `name` picks the
// format by its extension.
void loadPicture(Picture& target, const QString& name, const QByteArray& bytes, const DrawSizeFn& drawSize = {},
    const ReserveFn& reserveMemory = {}, const CancelCheck& cancelled = {});

} // namespace quorvel
