// Splitting the bytes of a text file into lines.
#pragma once

#include <QByteArrayView>
#include <vector>

namespace quorvel {

struct LineSpan {
    qsizetype start = 0;
    qsizetype length = 0;

    bool operator==(const LineSpan&) const = default;
};

// The length of the text: the bytes before the first NUL, or all of them.
qsizetype textLength(QByteArrayView bytes);

// The lines of `bytes` up to the first NUL. A line ends at CR, at LF, or at CR
// LF together; LF CR is two line ends. A last line without a line end is a
// line; a line end at the very end adds no empty line. Line ends belong to no
// line.
std::vector<LineSpan> splitTextLines(QByteArrayView bytes);

} // namespace quorvel
