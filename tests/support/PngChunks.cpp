/*
 * Walks a PNG in memory from chunk to chunk and stops at the first fault. Chunks found before the
 * fault stay in the caller's vector, which is appended to and never cleared.
 */
#include "tests/support/PngChunks.h"

#include <QtEndian>
#include <zlib.h>

namespace quorvel::test {

QString splitPngChunks(const QByteArray& png, std::vector<PngChunk>& chunks)
{
    if (png.left(8) != QByteArray("\x89PNG\r\n\x1a\n", 8))
        return QStringLiteral("no PNG signature");
    qsizetype at = 8;
    while (at < png.size()) {
        if (at + 12 > png.size())
            return QStringLiteral("truncated chunk header");
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        // The length is widened before the sum, so a huge value cannot wrap round in 32 bits.
        if (at + 12 + qsizetype(length) > png.size())
            return QStringLiteral("chunk runs past the end");
        // The CRC covers type and data but not the length: for 13 data bytes it is taken over 17.
        const QByteArray typeAndData = png.mid(at + 4, 4 + length);
        const quint32 stored = qFromBigEndian<quint32>(png.constData() + at + 8 + length);
        if (stored != crc32(0, reinterpret_cast<const Bytef*>(typeAndData.constData()), uInt(typeAndData.size())))
            return QStringLiteral("bad CRC");
        chunks.push_back({ typeAndData.left(4), typeAndData.mid(4) });
        at += 12 + length;
    }
    return {};
}

} // namespace quorvel::test
