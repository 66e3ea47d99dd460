// The text of an initialization file held in memory, with lookups and edits
// that leave every other byte of it as it was.
//
// Layout: a line "[name]" opens a section; a line "key=value" in a section
// holds a value. Lines end with LF or CRLF. Section and key names match
// without regard to (ASCII) letter case; names and values lose surrounding
// blanks; a value between matching quotes (' or ") loses them. Lines starting
// with ";" are comments. Only the first section of a name counts, and in it
// only the first line of a key. A UTF-8 byte-order mark at the start is kept
// and otherwise passed over. The text is 8-bit: names and values convert to
// and from it in the local 8-bit encoding.
//
// The text is indexed once, when the document is made: one small entry per
// section header and key line (blank lines and comments cost nothing), which
// edits keep up to date, so lookups never split the whole text again.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace quorvel {

// Values longer than this read back cut to it.
constexpr qsizetype kMaxIniValueLength = 2047;

// Longest text a document indexes; a longer one reads as empty and refuses edits.
constexpr qsizetype kMaxIniDocumentBytes = 0x7FFFFFFF;

class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(QByteArray bytes);

    const QByteArray& bytes() const { return bytes_; }

    // The value of `key` in `section`, at most its first 2047 characters;
    // nullopt when the section or the key is missing.
    std::optional<QString> value(const QString& section, const QString& key) const;

    // Replaces the key's line where it stands, else adds the key after the
    // last non-blank line of its section, else adds the section with the key
    // at the end. A key whose value already reads as `value` keeps its line
    // byte for byte. New lines take the file's line ends (CRLF when its first
    // line ends so, LF otherwise). A value that would not read back as
    // written (surrounding blanks, surrounding quotes) is written in double
    // quotes. Returns false, and changes nothing, for a value holding a line
    // break, which no line can hold, or when the text would grow past
    // kMaxIniDocumentBytes.
    [[nodiscard]] bool setValue(const QString& section, const QString& key, const QString& value);

private:
    // A section header or a key line: where its name lies in the text.
    struct Entry {
        std::uint32_t nameStart;
        std::uint32_t nameLength : 31;
        std::uint32_t header : 1;
    };

    void index(qsizetype from, qsizetype to, std::vector<Entry>& out) const;
    void splice(qsizetype from, qsizetype to, const QByteArray& text);
    std::optional<std::size_t> findSection(const QByteArray& name) const;
    std::optional<std::size_t> findKey(std::size_t header, const QByteArray& name) const;
    QByteArray storedValue(const Entry& keyEntry) const;
    qsizetype lineStartOf(qsizetype pos) const;
    qsizetype textStart() const;

    QByteArray bytes_;
    std::vector<Entry> entries_; // in text order
};

} // namespace quorvel
