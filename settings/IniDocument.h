// The text of an initialization file held in memory, with lookups and edits
// that leave every other byte of it as it was.
//
// Layout: a line "[name]" opens a section; a line "key=value" in a section
// holds a value. Lines end with LF or CRLF. Section and key names match
// without regard to (ASCII) letter case; names and values lose surrounding
// blanks; a value between matching quotes (' or ") loses them. Lines starting
// with ";" are comments. Only the first section of a name counts, and in it
// only the first line of a key. The text is 8-bit: names and values convert
// to and from it in the local 8-bit encoding.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace quorvel {

// Values longer than this read back cut to it.
constexpr qsizetype kMaxIniValueLength = 2047;

class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(QByteArray bytes)
        : bytes_(std::move(bytes))
    {
    }

    const QByteArray& bytes() const { return bytes_; }

    // The value of `key` in `section`, at most its first 2047 characters;
    // nullopt when the section or the key is missing.
    std::optional<QString> value(const QString& section, const QString& key) const;

    // Replaces the key's line where it stands, else adds the key after the
    // last non-blank line of its section, else adds the section with the key
    // at the end. New lines take the file's line ends (CRLF when its first
    // line ends so, LF otherwise). A value that would not read back as
    // written (surrounding blanks, surrounding quotes) is written in double
    // quotes. Returns false, and changes nothing, for a value holding a line
    // break, which no line can hold.
    [[nodiscard]] bool setValue(const QString& section, const QString& key, const QString& value);

private:
    QByteArray bytes_;
};

} // namespace quorvel
