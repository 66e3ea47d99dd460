#include "pages/TextLines.h"

namespace quorvel {

qsizetype textLength(QByteArrayView bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return nul < 0 ? bytes.size() : nul;
}

namespace {

// `Char` is char for bytes, char16_t for decoded text.
template <typename Char> std::vector<LineSpan> splitLines(const Char* text, qsizetype end)
{
    std::vector<LineSpan> lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < end) {
        const Char c = text[i];
        if (c != u'\r' && c != u'\n') {
            ++i;
            continue;
        }
        lines.push_back({ start, i - start });
        i += (c == u'\r' && i + 1 < end && text[i + 1] == u'\n') ? 2 : 1;
        start = i;
    }
    if (start < end)
        lines.push_back({ start, end - start });
    return lines;
}

} // namespace

std::vector<LineSpan> splitTextLines(QByteArrayView bytes)
{
    return splitLines(bytes.data(), textLength(bytes));
}

std::vector<LineSpan> splitTextLines(QStringView text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return splitLines(text.utf16(), nul < 0 ? text.size() : nul);
}

} // namespace quorvel
