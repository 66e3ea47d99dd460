// The character sets a text file can be read in: one table of number, name,
// other names, label and code page, read by the text decoder, the font
// dialog's list, the CLI's --charset parser, its help and its completion.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <span>

namespace quorvel {

struct Charset {
    enum class Kind { EightBit, DoubleByte, Utf8 };

    int number; // the font character-set number kept in config.dat
    const char* name; // the CLI's name
    QStringList otherNames; // also taken by the CLI
    const char* label; // the font dialog's list
    Kind kind;
    const char* codePage; // the code page's iconv name; nullptr for UTF-8
};

// The sets in the font dialog's order.
std::span<const Charset> charsets();

// The set of a number; nullptr for a number the table does not hold (read
// as Windows-1252).
const Charset* findCharset(int number);

// A number 0..255 or a name (any case); nullopt for anything else.
std::optional<int> parseCharset(const QString& text);

// "utf-8 (253), shift-jis (128), ..." for help texts.
QString charsetNamesText();

} // namespace quorvel
