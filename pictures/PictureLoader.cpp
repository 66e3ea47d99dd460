/*
 * Chooses a picture's decoder by its file extension and builds the open dialog's name filters,
 * both from one constant table. Loading from a path checks the extension, reads the whole file and
 * passes the bytes to the in-memory overload, which looks up the format, fills a DecodeRequest and
 * runs the decoder. Failures leave as exceptions, and the target is assigned only after a
 * successful decode.
 */
#include "pictures/PictureLoader.h"

#include "archives/ArchiveReader.h"
#include "core/Error.h"
#include "core/FileIO.h"

#include <QCoreApplication>
#include <QStringList>
#include <array>
#include <vector>

namespace quorvel {

namespace {

// The row order matters: filterOrder reverses the first kOriginalFormats rows and keeps the rest
// as they stand, so a new format goes at the end and the array size grows with it.
// QT_TRANSLATE_NOOP only marks a text; pictureNameFilters translates it.
const std::array<PictureFormat, 13> kFormats = { {
    { "wmf", QT_TRANSLATE_NOOP("PictureLoader", "Metadateien"), &decodeWmf },
    { "emf", QT_TRANSLATE_NOOP("PictureLoader", "Erweiterte Metadateien"), &decodeEmf },
    { "ico", QT_TRANSLATE_NOOP("PictureLoader", "Symbole"), &decodeIco },
    { "bmp", QT_TRANSLATE_NOOP("PictureLoader", "Bitmaps"), &decodeBmp },
    { "png", "Portable Network Graphics", &decodePng },
    { "jpeg", QT_TRANSLATE_NOOP("PictureLoader", "JPEG-Grafikdatei"), &decodeJpeg },
    { "jpg", QT_TRANSLATE_NOOP("PictureLoader", "JPEG-Grafikdatei"), &decodeJpeg },
    { "ani", "ANI Image", &decodeAni },
    { "gif", "CompuServe GIF Image", &decodeGif },
    { "tif", QT_TRANSLATE_NOOP("PictureLoader", "TIFF-Grafikdatei"), &decodeTiff },
    { "tiff", QT_TRANSLATE_NOOP("PictureLoader", "TIFF-Grafikdatei"), &decodeTiff },
    { "webp", QT_TRANSLATE_NOOP("PictureLoader", "WebP-Grafikdatei"), &decodeWebp },
    { "pdf", "Portable Document Format", &decodePdf },
} };

QString patternOf(const PictureFormat& format)
{
    return QStringLiteral("*.") + QLatin1String(format.extension);
}

// The first nine rows are the original formats, listed from the last to the
// first; the rows added after them follow in their own order, so the filter
// only grows at its end.
constexpr std::size_t kOriginalFormats = 9;

std::vector<const PictureFormat*> filterOrder()
{
    std::vector<const PictureFormat*> order;
    // The test runs before the decrement, so the unsigned index goes from 8 (gif) down to 0 (wmf)
    // and the loop ends without using a wrapped value.
    for (std::size_t i = kOriginalFormats; i-- > 0;)
        order.push_back(&kFormats[i]);
    for (std::size_t i = kOriginalFormats; i < kFormats.size(); ++i)
        order.push_back(&kFormats[i]);
    return order;
}

// Documents (DOCUMENT.DAT) are list entries too, though no picture format:
// the filter offers them last and within "Alle".
const QString kDocumentPattern = QStringLiteral("*.dat");
const char* const kDocumentsText = QT_TRANSLATE_NOOP("PictureLoader", "Dokumente");

// Archives are list entries too: the dialog offers them in an entry of their
// own before the documents, and within "Alle".
QStringList archivePatterns()
{
    QStringList patterns;
    for (const QString& extension : archiveExtensions())
        patterns << QStringLiteral("*.") + extension;
    return patterns;
}

QStringList allPatterns(const QStringList& more)
{
    QStringList patterns;
    for (const PictureFormat* format : filterOrder())
        patterns << patternOf(*format);
    // Here the documents come before the archives, the reverse of their separate filter entries.
    patterns << kDocumentPattern << archivePatterns() << more;
    return patterns;
}

} // namespace

std::span<const PictureFormat> pictureFormats()
{
    return kFormats;
}

QStringList pictureNameFilters(const QStringList& moreInAll)
{
    // Qt reads the patterns from the parentheses, separated by blanks.
    QStringList filters;
    filters
        << QCoreApplication::translate("PictureLoader", "Alle (%1)").arg(allPatterns(moreInAll).join(QLatin1Char(' ')));
    // jpeg and jpg, like tif and tiff, are rows of their own, so each gets its own entry under a
    // shared description.
    for (const PictureFormat* format : filterOrder())
        filters << QStringLiteral("%1 (%2)").arg(
            QCoreApplication::translate("PictureLoader", format->description), patternOf(*format));
    filters
        << QCoreApplication::translate("PictureLoader", "Archive (%1)").arg(archivePatterns().join(QLatin1Char(' ')));
    filters << QStringLiteral("%1 (%2)").arg(
        QCoreApplication::translate("PictureLoader", kDocumentsText), kDocumentPattern);
    return filters;
}

QString pictureExtension(const QString& path)
{
    // Cutting the directories off first keeps a dot in a folder name from counting: "a.b/photo"
    // gives an empty extension, "a.b/scan.old.PNG" gives "PNG". Without a slash the index is -1
    // and the whole path is the name.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

const PictureFormat* findPictureFormat(const QString& extension)
{
    // The result points into the constant table, so callers may keep it and must not free it.
    for (auto it = kFormats.rbegin(); it != kFormats.rend(); ++it) {
        if (extension.compare(QLatin1String(it->extension), Qt::CaseInsensitive) == 0)
            return &*it;
    }
    return nullptr;
}

QString unknownExtensionMessage(const QString& extension)
{
    return QCoreApplication::translate("PictureLoader", "Unbekannte Bilddateierweiterung (.%1)").arg(extension);
}

void loadPicture(Picture& target, const QString& path, const DrawSizeFn& drawSize, const ReserveFn& reserveMemory,
    const CancelCheck& cancelled)
{
    const QString extension = pictureExtension(path);
    // Checked before the read, so an unknown extension is reported without opening the file.
    if (!findPictureFormat(extension))
        throw Error(unknownExtensionMessage(extension));
    loadPicture(target, path, readWholeFile(path), drawSize, reserveMemory, cancelled);
}

void loadPicture(Picture& target, const QString& name, const QByteArray& bytes, const DrawSizeFn& drawSize,
    const ReserveFn& reserveMemory, const CancelCheck& cancelled)
{
    const QString extension = pictureExtension(name);
    const PictureFormat* format = findPictureFormat(extension);
    if (!format)
        throw Error(unknownExtensionMessage(extension));
    DecodeRequest request;
    // The span borrows the caller's bytes without copying, so they must stay alive and unchanged
    // until decode returns.
    request.bytes = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    request.drawSize = drawSize;
    request.reserveMemory = reserveMemory;
    request.cancelled = cancelled;
    DecodeResult result = format->decode(request);
    if (!result.ok()) {
        throwIfCancelled(cancelled); // a cancelled decode is no failure of the file
        throw Error(result.error);
    }
    // Every failure above has already thrown, so the old picture is replaced only by a complete
    // new one.
    target = Picture(std::move(result.picture));
}

} // namespace quorvel
