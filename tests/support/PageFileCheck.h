// An independent reading of a page file: chunk order and CRCs, the IHDR, the
// IDAT split, every filter byte, and the zlib stream compared with a fresh
// deflate of the same filtered rows.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

namespace quorvel::test {

struct PageFileReading {
    QString problem; // empty when the file has exactly the page-file form
    QSize size;
    QByteArray rgb; // the pixels, three bytes each, rows top to bottom
};

// `level`: the deflate level the file must have been made with.
PageFileReading readPageFile(const QByteArray& png, int level);

} // namespace quorvel::test
