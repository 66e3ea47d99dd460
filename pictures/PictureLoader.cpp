#include "pictures/PictureLoader.h"

#include "core/Error.h"
#include "core/FileIO.h"

#include <QStringList>
#include <array>

namespace quorvel {

namespace {

const std::array<PictureFormat, 10> kFormats = { {
    { "wmf", "Metadateien", &decodeWmf },
    { "emf", "Erweiterte Metadateien", &decodeEmf },
    { "ico", "Symbole", &decodeIco },
    { "bmp", "Bitmaps", &decodeBmp },
    { "png", "Portable Network Graphics", &decodePng },
    { "jpeg", "JPEG-Grafikdatei", &decodeJpeg },
    { "jpg", "JPEG-Grafikdatei", &decodeJpeg },
    { "ani", "ANI Image", &decodeAni },
    { "gif", "CompuServe GIF Image", &decodeGif },
    { "pdf", "Portable Document Format", &decodePdf },
} };

QString patternOf(const PictureFormat& format)
{
    return QStringLiteral("*.") + QLatin1String(format.extension);
}

// Documents (DOCUMENT.DAT) are list entries too, though no picture format:
// the filter offers them last and within "Alle".
const QString kDocumentPattern = QStringLiteral("*.dat");
const QString kDocumentsText = QStringLiteral("Documents");

QString allPatterns()
{
    QStringList patterns;
    for (auto it = kFormats.rbegin(); it != kFormats.rend(); ++it)
        patterns << patternOf(*it);
    patterns << kDocumentPattern;
    return patterns.join(QLatin1Char(';'));
}

} // namespace

std::span<const PictureFormat> pictureFormats()
{
    return kFormats;
}

QString pictureFilterText()
{
    QStringList parts;
    const QString all = allPatterns();
    parts << QStringLiteral("Alle (%1)").arg(all) << all;
    for (auto it = kFormats.rbegin(); it != kFormats.rend(); ++it) {
        parts << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(it->description), patternOf(*it));
        parts << patternOf(*it);
    }
    parts << QStringLiteral("%1 (%2)").arg(kDocumentsText, kDocumentPattern) << kDocumentPattern;
    return parts.join(QLatin1Char('|'));
}

QStringList pictureNameFilters()
{
    // Qt reads the patterns from the parentheses, separated by blanks.
    QStringList filters;
    filters << QStringLiteral("Alle (%1)").arg(allPatterns().replace(QLatin1Char(';'), QLatin1Char(' ')));
    for (auto it = kFormats.rbegin(); it != kFormats.rend(); ++it)
        filters << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(it->description), patternOf(*it));
    filters << QStringLiteral("%1 (%2)").arg(kDocumentsText, kDocumentPattern);
    return filters;
}

QString pictureExtension(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

const PictureFormat* findPictureFormat(const QString& extension)
{
    for (auto it = kFormats.rbegin(); it != kFormats.rend(); ++it) {
        if (extension.compare(QLatin1String(it->extension), Qt::CaseInsensitive) == 0)
            return &*it;
    }
    return nullptr;
}

QString unknownExtensionMessage(const QString& extension)
{
    return QStringLiteral("Unbekannte Bilddateierweiterung (.%1)").arg(extension);
}

void loadPicture(Picture& target, const QString& path, const DrawSizeFn& drawSize, const ReserveFn& reserveMemory)
{
    const QString extension = pictureExtension(path);
    const PictureFormat* format = findPictureFormat(extension);
    if (!format)
        throw Error(unknownExtensionMessage(extension));
    const QByteArray bytes = readWholeFile(path);
    DecodeRequest request;
    request.bytes = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    request.drawSize = drawSize;
    request.reserveMemory = reserveMemory;
    DecodeResult result = format->decode(request);
    if (!result.ok())
        throw Error(result.error);
    target = Picture(std::move(result.picture));
}

} // namespace quorvel
