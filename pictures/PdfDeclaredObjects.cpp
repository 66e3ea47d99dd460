#include "pictures/PdfDeclaredObjects.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace quorvel {

namespace {

constexpr std::int64_t kSaturated = std::int64_t(1) << 40;
constexpr std::int64_t kMinObjects = std::int64_t(1) << 20;
constexpr std::int64_t kBytesPerObject = 16;

// Character classes by table: one look-up a byte, for the scan of a whole
// file.
enum CharClass : std::uint8_t {
    kSpace = 1,
    kDelimiter = 2,
    kDigit = 4,
    kTokenStart = 8, // may begin a number or a name that counts: a digit, '/', 'x'
};

constexpr std::array<std::uint8_t, 256> kClasses = [] {
    std::array<std::uint8_t, 256> classes {};
    for (const char c : std::string_view(" \t\r\n\f\0", 6))
        classes[std::uint8_t(c)] = kSpace;
    for (const char c : std::string_view("()<>[]{}/%"))
        classes[std::uint8_t(c)] = kDelimiter;
    for (char c = '0'; c <= '9'; ++c)
        classes[std::uint8_t(c)] = kDigit | kTokenStart;
    classes['/'] |= kTokenStart;
    classes['x'] = kTokenStart;
    return classes;
}();

bool isSpace(std::uint8_t c)
{
    return kClasses[c] & kSpace;
}

// Part of a name, number or keyword.
bool isRegular(std::uint8_t c)
{
    return !(kClasses[c] & (kSpace | kDelimiter));
}

bool isDigit(std::uint8_t c)
{
    return kClasses[c] & kDigit;
}

class Cursor {
public:
    Cursor(std::span<const std::uint8_t> bytes, std::size_t at)
        : bytes_(bytes)
        , pos_(at)
    {
    }

    bool atEnd() const { return pos_ >= bytes_.size(); }
    bool atLineEnd() const { return atEnd() || bytes_[pos_] == '\n' || bytes_[pos_] == '\r'; }

    void skipSpace()
    {
        while (!atEnd() && isSpace(bytes_[pos_]))
            ++pos_;
    }
    void skipBlanks() // within the line
    {
        while (!atEnd() && (bytes_[pos_] == ' ' || bytes_[pos_] == '\t'))
            ++pos_;
    }
    void skipLine()
    {
        while (!atLineEnd())
            ++pos_;
        while (!atEnd() && (bytes_[pos_] == '\n' || bytes_[pos_] == '\r'))
            ++pos_;
    }

    // An unsigned integer token, saturated; nothing when the cursor is not
    // at one (a real number or a word is not).
    std::optional<std::int64_t> integer()
    {
        std::size_t end = pos_;
        std::int64_t value = 0;
        while (end < bytes_.size() && isDigit(bytes_[end])) {
            value = std::min(kSaturated, value * 10 + (bytes_[end] - '0'));
            ++end;
        }
        if (end == pos_ || (end < bytes_.size() && isRegular(bytes_[end])))
            return std::nullopt;
        pos_ = end;
        return value;
    }

    // The word as a whole token: not followed by more of a name or number.
    bool keyword(std::string_view word)
    {
        const std::size_t start = pos_;
        if (!prefix(word))
            return false;
        if (!atEnd() && isRegular(bytes_[pos_])) {
            pos_ = start;
            return false;
        }
        return true;
    }

    // The word, whatever follows it (poppler's scan of a damaged file takes
    // "objx" as "obj").
    bool prefix(std::string_view word)
    {
        if (bytes_.size() - std::min(pos_, bytes_.size()) < word.size()
            || !std::equal(word.begin(), word.end(), bytes_.begin() + std::ptrdiff_t(pos_)))
            return false;
        pos_ += word.size();
        return true;
    }

    bool character(char c)
    {
        if (atEnd() || bytes_[pos_] != std::uint8_t(c))
            return false;
        ++pos_;
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_;
};

// After "xref": lines of "first count" (section headers) and of
// "offset generation type" (entries), until any other line.
template <typename Note> void readXrefSections(Cursor at, const Note& note)
{
    while (!at.atEnd()) {
        at.skipBlanks();
        if (at.atLineEnd()) {
            at.skipLine();
            continue;
        }
        const std::optional<std::int64_t> first = at.integer();
        at.skipBlanks();
        const std::optional<std::int64_t> second = first ? at.integer() : std::nullopt;
        if (!second)
            return;
        at.skipBlanks();
        if (at.atLineEnd())
            note(*first + *second);
        else if (!at.keyword("n") && !at.keyword("f"))
            return;
        at.skipLine();
    }
}

} // namespace

std::int64_t declaredObjectCount(std::span<const std::uint8_t> bytes)
{
    std::int64_t most = 0;
    const auto note = [&most](std::int64_t count) { most = std::max(most, std::min(count, kSaturated)); };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Poppler reads "N G obj" also right after "endobj" on a line, and
        // "xref" wherever "startxref" points, even within a word: a number
        // starts after any other byte, a name or "xref" anywhere.
        if (!(kClasses[bytes[i]] & kTokenStart) || (i > 0 && isDigit(bytes[i]) && isDigit(bytes[i - 1])))
            continue; // nothing that counts starts here
        Cursor at(bytes, i);
        if (isDigit(bytes[i])) {
            // "N G obj" names object N.
            const std::optional<std::int64_t> number = at.integer();
            if (!number)
                continue;
            at.skipSpace();
            if (!at.integer())
                continue;
            at.skipSpace();
            if (at.prefix("obj"))
                note(*number + 1);
        } else if (at.keyword("/Size") || at.keyword("/N")) {
            at.skipSpace();
            if (const std::optional<std::int64_t> count = at.integer())
                note(*count);
        } else if (at.keyword("/Index")) {
            at.skipSpace();
            if (!at.character('['))
                continue;
            for (;;) {
                at.skipSpace();
                const std::optional<std::int64_t> first = at.integer();
                at.skipSpace();
                const std::optional<std::int64_t> count = first ? at.integer() : std::nullopt;
                if (!count)
                    break;
                note(*first + *count);
            }
        } else if (at.keyword("xref")) {
            readXrefSections(at, note);
        }
    }
    return most;
}

std::int64_t maxDeclaredObjects(std::size_t size)
{
    return std::max(kMinObjects, std::int64_t(size) / kBytesPerObject);
}

} // namespace quorvel
