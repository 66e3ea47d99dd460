#include "settings/IniDocument.h"

#include <vector>

namespace quorvel {

namespace {

struct Line {
    qsizetype start = 0;
    qsizetype contentEnd = 0; // before the line end
    qsizetype end = 0; // after the line end
};

std::vector<Line> splitLines(const QByteArray& bytes)
{
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', start);
        Line line;
        line.start = start;
        line.end = newline < 0 ? bytes.size() : newline + 1;
        line.contentEnd = newline < 0 ? bytes.size() : newline;
        if (line.contentEnd > start && bytes.at(line.contentEnd - 1) == '\r')
            --line.contentEnd;
        lines.push_back(line);
        start = line.end;
    }
    return lines;
}

QByteArray contentOf(const QByteArray& bytes, const Line& line)
{
    return bytes.mid(line.start, line.contentEnd - line.start).trimmed();
}

// The name of a section header line, nullopt for other lines.
std::optional<QByteArray> sectionName(const QByteArray& content)
{
    if (!content.startsWith('['))
        return std::nullopt;
    const qsizetype close = content.indexOf(']');
    if (close < 0)
        return std::nullopt;
    return content.mid(1, close - 1).trimmed();
}

bool isComment(const QByteArray& content)
{
    return content.startsWith(';');
}

bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isQuoted(const QByteArray& value)
{
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.front() == value.back();
}

struct KeyLine {
    QByteArray key;
    QByteArray value;
};

std::optional<KeyLine> keyLine(const QByteArray& content)
{
    if (isComment(content) || content.startsWith('['))
        return std::nullopt;
    const qsizetype equals = content.indexOf('=');
    if (equals < 0)
        return std::nullopt;
    return KeyLine { content.left(equals).trimmed(), content.mid(equals + 1).trimmed() };
}

// Lines [first, last) of a section's body.
struct Section {
    std::size_t header = 0;
    std::size_t first = 0;
    std::size_t last = 0;
};

std::optional<Section> findSection(const QByteArray& bytes, const std::vector<Line>& lines, const QByteArray& name)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::optional<QByteArray> found = sectionName(contentOf(bytes, lines[i]));
        if (!found || !sameName(*found, name))
            continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !sectionName(contentOf(bytes, lines[end])))
            ++end;
        return Section { i, i + 1, end };
    }
    return std::nullopt;
}

std::optional<std::size_t> findKey(
    const QByteArray& bytes, const std::vector<Line>& lines, const Section& section, const QByteArray& key)
{
    for (std::size_t i = section.first; i < section.last; ++i) {
        const std::optional<KeyLine> line = keyLine(contentOf(bytes, lines[i]));
        if (line && sameName(line->key, key))
            return i;
    }
    return std::nullopt;
}

QByteArray lineEndOf(const QByteArray& bytes)
{
    const qsizetype newline = bytes.indexOf('\n');
    return newline > 0 && bytes.at(newline - 1) == '\r' ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
}

QByteArray storedForm(const QString& value)
{
    const QByteArray bytes = value.toLocal8Bit();
    if (bytes.trimmed().size() != bytes.size() || isQuoted(bytes))
        return '"' + bytes + '"';
    return bytes;
}

QString cutToMaxLength(QString value)
{
    if (value.size() <= kMaxIniValueLength)
        return value;
    qsizetype length = kMaxIniValueLength;
    if (value.at(length - 1).isHighSurrogate())
        --length; // never keep half of a character
    value.truncate(length);
    return value;
}

} // namespace

std::optional<QString> IniDocument::value(const QString& section, const QString& key) const
{
    const std::vector<Line> lines = splitLines(bytes_);
    const std::optional<Section> found = findSection(bytes_, lines, section.toLocal8Bit());
    if (!found)
        return std::nullopt;
    const std::optional<std::size_t> index = findKey(bytes_, lines, *found, key.toLocal8Bit());
    if (!index)
        return std::nullopt;
    QByteArray stored = keyLine(contentOf(bytes_, lines[*index]))->value;
    if (isQuoted(stored))
        stored = stored.mid(1, stored.size() - 2);
    return cutToMaxLength(QString::fromLocal8Bit(stored));
}

bool IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    if (value.contains(u'\n') || value.contains(u'\r'))
        return false;
    const QByteArray sectionBytes = section.toLocal8Bit();
    const QByteArray keyBytes = key.toLocal8Bit();
    const QByteArray newKeyLine = keyBytes + '=' + storedForm(value);
    const QByteArray lineEnd = lineEndOf(bytes_);
    const std::vector<Line> lines = splitLines(bytes_);

    const std::optional<Section> found = findSection(bytes_, lines, sectionBytes);
    if (!found) {
        if (!bytes_.isEmpty() && !bytes_.endsWith('\n'))
            bytes_ += lineEnd;
        bytes_ += '[' + sectionBytes + ']' + lineEnd + newKeyLine + lineEnd;
        return true;
    }

    if (const std::optional<std::size_t> index = findKey(bytes_, lines, *found, keyBytes)) {
        const Line& line = lines[*index];
        bytes_.replace(line.start, line.contentEnd - line.start, newKeyLine);
        return true;
    }

    std::size_t after = found->header;
    for (std::size_t i = found->first; i < found->last; ++i) {
        if (!contentOf(bytes_, lines[i]).isEmpty())
            after = i;
    }
    const Line& line = lines[after];
    if (line.end == line.contentEnd) // the last line of a file without a final line end
        bytes_.insert(line.end, lineEnd + newKeyLine + lineEnd);
    else
        bytes_.insert(line.end, newKeyLine + lineEnd);
    return true;
}

} // namespace quorvel
