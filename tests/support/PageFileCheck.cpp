#include "tests/support/PageFileCheck.h"

#include "tests/support/PngChunks.h"

#include <QtEndian>
#include <vector>
#include <zlib.h>

namespace quorvel::test {

namespace {

QByteArray freshDeflate(const QByteArray& data, int level)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
            uLong(data.size()), level)
        != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

} // namespace

PageFileReading readPageFile(const QByteArray& png, int level)
{
    PageFileReading reading;
    std::vector<PngChunk> chunks;
    reading.problem = splitPngChunks(png, chunks);
    if (!reading.problem.isEmpty())
        return reading;
    if (chunks.size() < 3 || chunks.front().type != "IHDR" || chunks.back().type != "IEND"
        || !chunks.back().data.isEmpty())
        return { QStringLiteral("not IHDR ... IEND"), {}, {} };
    const QByteArray& ihdr = chunks.front().data;
    if (ihdr.size() != 13 || ihdr.mid(8) != QByteArray("\x08\x02\x00\x00\x00", 5))
        return { QStringLiteral("IHDR is not 8-bit RGB without interlace"), {}, {} };
    reading.size
        = QSize(int(qFromBigEndian<quint32>(ihdr.constData())), int(qFromBigEndian<quint32>(ihdr.constData() + 4)));
    QByteArray stream;
    for (size_t i = 1; i + 1 < chunks.size(); ++i) {
        if (chunks[i].type != "IDAT")
            return { QStringLiteral("a chunk other than IDAT: ") + QString::fromLatin1(chunks[i].type), {}, {} };
        const bool last = i + 2 == chunks.size();
        if ((!last && chunks[i].data.size() != 65535) || (last && chunks[i].data.isEmpty()))
            return { QStringLiteral("IDAT %1 has %2 bytes").arg(i).arg(chunks[i].data.size()), {}, {} };
        stream += chunks[i].data;
    }
    const qsizetype rowBytes = 1 + qsizetype(reading.size.width()) * 3;
    QByteArray filtered(rowBytes * reading.size.height() + 1, '\0');
    uLongf filteredSize = uLongf(filtered.size());
    if (uncompress(reinterpret_cast<Bytef*>(filtered.data()), &filteredSize,
            reinterpret_cast<const Bytef*>(stream.constData()), uLong(stream.size()))
            != Z_OK
        || qsizetype(filteredSize) != rowBytes * reading.size.height())
        return { QStringLiteral("the image data does not inflate to the rows"), {}, {} };
    filtered.resize(qsizetype(filteredSize));
    for (qsizetype row = 0; row < filtered.size(); row += rowBytes) {
        if (filtered[row] != 1)
            return { QStringLiteral("row %1 is not filtered with Sub").arg(row / rowBytes), {}, {} };
        for (qsizetype i = 1; i < rowBytes; ++i) {
            const char left = i > 3 ? reading.rgb[reading.rgb.size() - 3] : 0;
            reading.rgb.append(char(filtered[row + i] + left));
        }
    }
    if (stream != freshDeflate(filtered, level))
        return { QStringLiteral("the zlib stream differs from deflate at level %1").arg(level), {}, {} };
    return reading;
}

} // namespace quorvel::test
