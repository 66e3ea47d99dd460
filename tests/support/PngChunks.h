// Splitting a PNG file into its chunks, for tests that look inside encoded
// pages.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace quorvel::test {

struct PngChunk {
    QByteArray type;
    QByteArray data;
};

// Splits `png` into `chunks`, checking the signature and every length and
// CRC on the way. Returns the first problem, empty when there is none.
QString splitPngChunks(const QByteArray& png, std::vector<PngChunk>& chunks);

} // namespace quorvel::test
