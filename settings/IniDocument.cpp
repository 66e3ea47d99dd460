/*
 * Keeps an INI text as one byte string beside a sorted index of offsets into it, and answers
 * lookups and edits through that index. A lookup finds the first matching header, walks the
 * entries after it up to the next header, and cuts the value out of the text on demand. An edit is
 * worked out as a byte range and handed to splice, which replaces the bytes, shifts the later
 * offsets and scans just the new text. Offsets mean something only for the bytes they were taken
 * from, so text and index must change together.
 */
#include "settings/IniDocument.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

namespace {

const QByteArray kUtf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// The blanks that QByteArray::trimmed() removes.
bool isBlank(char c)
{
    // Line ends count as blanks, so the same test skips empty lines in index, steps back over them
    // in setValue and drops the CR of a CRLF.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool sameName(const char* a, qsizetype aLength, const QByteArray& b)
{
    // `a` points into the document and has no terminator after the name, so the length must bound
    // the comparison. Checking sizes first also keeps "Size" from matching "SizeX"; two empty
    // names match.
    return aLength == b.size() && (aLength == 0 || qstrnicmp(a, b.constData(), std::size_t(aLength)) == 0);
}

bool isQuoted(const QByteArray& value)
{
    // The minimum of two bytes keeps a lone quote from being taken for both ends of a pair.
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.front() == value.back();
}

QByteArray lineEndOf(const QByteArray& bytes)
{
    const qsizetype newline = bytes.indexOf('\n');
    // A newline at position 0 has no byte before it to look at. Text without any newline gets LF.
    return newline > 0 && bytes.at(newline - 1) == '\r' ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
}

QByteArray storedForm(const QString& value)
{
    const QByteArray bytes = value.toLocal8Bit();
    // Reading trims blanks and then strips one outer pair of quotes, so a value that would lose
    // something gets a pair to spare: 'a' is stored as "'a'" and reads back as 'a'. Inner quotes
    // need no escaping.
    if (bytes.trimmed().size() != bytes.size() || isQuoted(bytes))
        return '"' + bytes + '"';
    return bytes;
}

QString readForm(QByteArray stored)
{
    if (isQuoted(stored))
        stored = stored.mid(1, stored.size() - 2);
    QString value = QString::fromLocal8Bit(stored);
    if (value.size() <= kMaxIniValueLength)
        return value;
    // The limit counts UTF-16 units. If unit 2046 is a high surrogate, its partner at 2047 falls
    // past the cut, so the length drops to 2046.
    qsizetype length = kMaxIniValueLength;
    if (value.at(length - 1).isHighSurrogate())
        --length; // never keep half of a character
    value.truncate(length);
    return value;
}

} // namespace

IniDocument::IniDocument(QByteArray bytes)
    : bytes_(std::move(bytes))
{
    // Entries hold 32-bit offsets and 31-bit lengths, which this limit keeps in range. A longer
    // text keeps its bytes but gets no entries.
    if (bytes_.size() <= kMaxIniDocumentBytes)
        index(0, bytes_.size(), entries_);
}

qsizetype IniDocument::textStart() const
{
    return bytes_.startsWith(kUtf8Bom) ? kUtf8Bom.size() : 0;
}

qsizetype IniDocument::lineStartOf(qsizetype pos) const
{
    // At position 0 the search is skipped, because a start of -1 would make lastIndexOf begin at
    // the end of the text. The first line starts after the byte-order mark, so replacing that line
    // leaves the mark in place.
    const qsizetype newline = pos > 0 ? bytes_.lastIndexOf('\n', pos - 1) : -1;
    return newline >= 0 ? newline + 1 : textStart();
}

// Adds the entries of the lines whose first non-blank byte lies in
// [from, to); `from` is the start or the content's end of a line.
void IniDocument::index(qsizetype from, qsizetype to, std::vector<Entry>& out) const
{
    const char* const text = bytes_.constData();
    const qsizetype size = bytes_.size();
    qsizetype pos = std::max(from, textStart());
    while (true) {
        // Blank lines and the blanks that start a line are skipped in one run.
        while (pos < to && isBlank(text[pos]))
            ++pos;
        if (pos >= to)
            return;
        // The search runs to the end of the text, not to `to`, because spliced text may stop
        // before the line end that follows it.
        const char* newline = static_cast<const char*>(std::memchr(text + pos, '\n', std::size_t(size - pos)));
        const qsizetype lineEnd = newline ? newline - text : size;
        qsizetype contentEnd = lineEnd;
        while (contentEnd > pos && isBlank(text[contentEnd - 1]))
            --contentEnd;
        const char* const content = text + pos;
        const std::size_t contentLength = std::size_t(contentEnd - pos);
        // Anything after the first ']' is ignored. A '[' line without one adds no entry, so the
        // keys below it still belong to the section above.
        if (text[pos] == '[') {
            const char* close = static_cast<const char*>(std::memchr(content, ']', contentLength));
            if (close) {
                qsizetype nameStart = pos + 1;
                qsizetype nameEnd = close - text;
                while (nameStart < nameEnd && isBlank(text[nameStart]))
                    ++nameStart;
                while (nameEnd > nameStart && isBlank(text[nameEnd - 1]))
                    --nameEnd;
                out.push_back({ std::uint32_t(nameStart), std::uint32_t(nameEnd - nameStart), 1 });
            }
        } else if (text[pos] != ';') {
            // The first '=' ends the name, so "a=b=c" is key "a" with value "b=c". A line without
            // '=' adds no entry.
            const char* equals = static_cast<const char*>(std::memchr(content, '=', contentLength));
            if (equals) {
                qsizetype nameEnd = equals - text;
                while (nameEnd > pos && isBlank(text[nameEnd - 1]))
                    --nameEnd;
                out.push_back({ std::uint32_t(pos), std::uint32_t(nameEnd - pos), 0 });
            }
        }
        pos = lineEnd;
    }
}

// Replaces bytes [from, to) with `text` and brings the index up to date.
// `from` is the start or the content's end of a line, and the replaced and
// the new bytes hold whole lines or end where a line's content ends.
void IniDocument::splice(qsizetype from, qsizetype to, const QByteArray& text)
{
    const auto byStart = [](const Entry& entry, qsizetype pos) { return qsizetype(entry.nameStart) < pos; };
    // Entries are in text order, so binary search finds those inside the replaced range. For a
    // pure insertion `first` equals `last` and none is erased.
    const auto first = std::lower_bound(entries_.begin(), entries_.end(), from, byStart);
    const auto last = std::lower_bound(first, entries_.end(), to, byStart);
    const qsizetype delta = text.size() - (to - from);
    // Turning "a=1" into "a=12" gives a delta of 1, and each later name moves one byte on; a
    // shorter text gives a negative delta.
    for (auto it = last; it != entries_.end(); ++it)
        it->nameStart = std::uint32_t(qsizetype(it->nameStart) + delta);
    const auto at = entries_.erase(first, last);

    bytes_.replace(from, to - from, text);
    std::vector<Entry> added;
    // Must follow the replacement, since index reads bytes_. The new entries are collected apart
    // because they belong at `at`, not at the end of entries_.
    index(from, from + text.size(), added);
    entries_.insert(at, added.begin(), added.end());
}

std::optional<std::size_t> IniDocument::findSection(const QByteArray& name) const
{
    const char* const text = bytes_.constData();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        if (entry.header && sameName(text + entry.nameStart, entry.nameLength, name))
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> IniDocument::findKey(std::size_t header, const QByteArray& name) const
{
    const char* const text = bytes_.constData();
    // Stopping at the next header confines the search to one section. Keys above the first header
    // are indexed, but no search reaches them.
    for (std::size_t i = header + 1; i < entries_.size() && !entries_[i].header; ++i) {
        if (sameName(text + entries_[i].nameStart, entries_[i].nameLength, name))
            return i;
    }
    return std::nullopt;
}

QByteArray IniDocument::storedValue(const Entry& keyEntry) const
{
    // Needs a key entry: only blanks lie between its name and its '=', so this finds the right
    // one.
    const qsizetype equals = bytes_.indexOf('=', keyEntry.nameStart + keyEntry.nameLength);
    qsizetype lineEnd = bytes_.indexOf('\n', equals);
    if (lineEnd < 0)
        lineEnd = bytes_.size();
    return bytes_.mid(equals + 1, lineEnd - equals - 1).trimmed();
}

std::optional<QString> IniDocument::value(const QString& section, const QString& key) const
{
    const std::optional<std::size_t> header = findSection(section.toLocal8Bit());
    if (!header)
        return std::nullopt;
    const std::optional<std::size_t> found = findKey(*header, key.toLocal8Bit());
    if (!found)
        return std::nullopt;
    return readForm(storedValue(entries_[*found]));
}

bool IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    if (value.contains(u'\n') || value.contains(u'\r'))
        return false;
    const QByteArray sectionBytes = section.toLocal8Bit();
    const QByteArray keyBytes = key.toLocal8Bit();
    const QByteArray newKeyLine = keyBytes + '=' + storedForm(value);
    const QByteArray lineEnd = lineEndOf(bytes_);
    // Reserves room for the largest edit, a new section after an unfinished line: three line ends,
    // two brackets, the name and the key line. Checking before any splice keeps a refusal free of
    // changes.
    if (bytes_.size() + sectionBytes.size() + newKeyLine.size() + 3 * lineEnd.size() + 2 > kMaxIniDocumentBytes)
        return false;

    const std::optional<std::size_t> header = findSection(sectionBytes);
    if (!header) {
        const qsizetype end = bytes_.size();
        const QByteArray added = '[' + sectionBytes + ']' + lineEnd + newKeyLine + lineEnd;
        // An unfinished last line is closed first, or the header would be glued onto it. Text that
        // is empty or just a byte-order mark needs no such break.
        splice(end, end, end > textStart() && !bytes_.endsWith('\n') ? lineEnd + added : added);
        return true;
    }

    if (const std::optional<std::size_t> found = findKey(*header, keyBytes)) {
        const Entry& entry = entries_[*found];
        if (readForm(storedValue(entry)) == value)
            return true;
        const qsizetype start = lineStartOf(entry.nameStart);
        qsizetype contentEnd = bytes_.indexOf('\n', entry.nameStart);
        if (contentEnd < 0)
            contentEnd = bytes_.size();
        // The range ends before the CR or LF, so the line keeps its own ending: "  K = 1" before a
        // CRLF becomes "k=2" before that same CRLF.
        if (contentEnd > start && bytes_.at(contentEnd - 1) == '\r')
            --contentEnd;
        splice(start, contentEnd, newKeyLine);
        return true;
    }

    // After the last non-blank byte of the section's body, else after its header.
    const qsizetype headerEnd = entries_[*header].nameStart;
    std::size_t next = *header + 1;
    while (next < entries_.size() && !entries_[next].header)
        ++next;
    qsizetype last = next < entries_.size() ? lineStartOf(entries_[next].nameStart) : bytes_.size();
    // Steps back over trailing blank lines so they stay between this section and the next: adding
    // y=2 to [A], x=1, an empty line and [B] puts it right below x=1. The bound stops the walk
    // inside the header line when the body is empty.
    while (last > headerEnd && isBlank(bytes_.at(last - 1)))
        --last;
    const qsizetype newline = bytes_.indexOf('\n', std::max(last - 1, headerEnd));
    if (newline < 0) // the last line of a file without a final line end
        splice(bytes_.size(), bytes_.size(), lineEnd + newKeyLine + lineEnd);
    else
        splice(newline + 1, newline + 1, newKeyLine + lineEnd);
    return true;
}

} // namespace quorvel
