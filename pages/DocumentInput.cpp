#include "pages/DocumentInput.h"

#include "core/Error.h"
#include "packer/DocumentReader.h"
#include "packer/PackError.h"
#include "pages/PageLayout.h"
#include "pictures/PictureLoader.h"

#include <QFile>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

namespace quorvel {

namespace {

std::string nativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString readerMessage(const packer::PackError& error)
{
    return QFile::decodeName(QByteArray(error.what()));
}

// The reader's message for a document that is an entry: the list row and the
// "skipped: PATH: " line name the path already, so a leading "PATH: " goes.
QString entryMessage(const std::string& path, const packer::PackError& error)
{
    const std::string message = error.what();
    const std::string prefix = path + ": ";
    if (message.size() > prefix.size() && message.starts_with(prefix))
        return QFile::decodeName(QByteArray::fromStdString(message.substr(prefix.size())));
    return readerMessage(error);
}

QByteArray toBytes(const std::vector<unsigned char>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace

bool isDocumentEntry(const QString& path)
{
    return entryExtension(path).compare(QLatin1String(".dat"), Qt::CaseInsensitive) == 0;
}

std::optional<int> documentPageCount(const QString& path)
{
    try {
        const std::uint32_t count = packer::readDocumentHeader(nativePath(path)).pageCount;
        if (count <= std::uint32_t(std::numeric_limits<int>::max()))
            return int(count);
    } catch (const packer::PackError&) {
    }
    return std::nullopt;
}

QString entryListText(const QString& path)
{
    if (!isDocumentEntry(path))
        return path;
    const std::optional<int> count = documentPageCount(path);
    if (!count)
        return path;
    return *count == 1 ? QStringLiteral("%1 (1 page)").arg(path)
                       : QStringLiteral("%1 (%2 pages)").arg(path).arg(*count);
}

QString readDocumentPages(const QString& path, const std::function<void(QByteArray page, double fraction)>& take,
    const std::function<void()>& checked)
{
    std::optional<packer::DocumentReader> reader;
    try {
        packer::DocumentReader::PageChecked pageChecked;
        if (checked)
            pageChecked = [&](const packer::DocumentPage&, const packer::PngSize&) { checked(); };
        reader.emplace(nativePath(path), pageChecked);
    } catch (const packer::PackError& error) {
        return entryMessage(nativePath(path), error);
    }
    try {
        reader->forEachPage([&](const packer::DocumentPage& page) {
            const std::vector<unsigned char> bytes = reader->readPage(page);
            packer::checkPagePng(bytes);
            take(toBytes(bytes), double(page.index + 1) / reader->pageCount());
        });
    } catch (const packer::PackError& error) {
        throw Error(readerMessage(error));
    }
    return {};
}

QString readDocumentPages(const QByteArray& bytes, const QString& name,
    const std::function<void(QByteArray page, double fraction)>& take, const std::function<void()>& checked)
{
    // The packer's reader takes a path: an anonymous memory file gives one
    // without anything reaching the disk.
    const int fd = ::memfd_create("quorvel-document", MFD_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("cannot be held in memory");
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    QString refusal;
    try {
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t got = ::write(fd, bytes.constData() + written, std::size_t(bytes.size() - written));
            if (got <= 0) {
                ::close(fd);
                return QStringLiteral("cannot be held in memory");
            }
            written += got;
        }
        refusal = readDocumentPages(path, take, checked);
    } catch (const Error& error) {
        ::close(fd);
        throw Error(QString(error.message()).replace(path, name));
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return refusal.replace(path, name);
}

void loadDocumentFirstPage(Picture& target, const QString& path, const DrawSizeFn& drawSize)
{
    QByteArray bytes;
    try {
        const packer::DocumentReader reader(nativePath(path));
        if (reader.pageCount() == 0)
            throw Error(QStringLiteral("%1 has no pages").arg(path));
        bytes = toBytes(reader.readPage(reader.page(0)));
    } catch (const packer::PackError& error) {
        throw Error(readerMessage(error));
    }
    DecodeRequest request;
    request.bytes = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    request.drawSize = drawSize;
    DecodeResult result = decodePng(request);
    if (!result.ok())
        throw Error(result.error);
    target = Picture(std::move(result.picture));
}

void loadEntryPicture(Picture& target, const QString& path, const DrawSizeFn& drawSize)
{
    if (isDocumentEntry(path))
        loadDocumentFirstPage(target, path, drawSize);
    else
        loadPicture(target, path, drawSize);
}

} // namespace quorvel
