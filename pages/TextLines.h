// Splitting a text file into lines, as bytes or as decoded text.
#pragma once

#include <QByteArrayView>
#include <QStringView>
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

// The same for decoded text, up to its first NUL character; spans count
// UTF-16 code units. Text is split after decoding so that line ends are found
// whatever their width in bytes (two in UTF-16).
std::vector<LineSpan> splitTextLines(QStringView text);

} // namespace quorvel
