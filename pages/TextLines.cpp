#include "pages/TextLines.h"

namespace quorvel {

qsizetype textLength(QByteArrayView bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return nul < 0 ? bytes.size() : nul;
}

std::vector<LineSpan> splitTextLines(QByteArrayView bytes)
{
    const qsizetype end = textLength(bytes);
    std::vector<LineSpan> lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < end) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.push_back({ start, i - start });
        i += (c == '\r' && i + 1 < end && bytes[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < end)
        lines.push_back({ start, end - start });
    return lines;
}

} // namespace quorvel
