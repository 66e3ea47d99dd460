// The 8-bit character sets of text files: every byte is one character of the
// font's character set, looked up in a 256-entry table of that set's code page.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <array>

namespace quorvel {

using CodePageTable = std::array<char16_t, 256>;

// The code page that stands for a font character-set number: 0 (ANSI) and 1
// (default) are Windows-1252, 2 (symbol) is Latin-1, 238 Windows-1250, 204
// Windows-1251, 161 Windows-1253, 162 Windows-1254, 177 Windows-1255, 178
// Windows-1256, 186 Windows-1257, 163 Windows-1258, 222 Windows-874, 255
// code page 437; every other number Windows-1252.
const char* codePageName(int charset);

// The byte-to-UTF-16 table of a character set, built once per code page and
// shared read-only between threads. A byte the code page leaves undefined maps
// to the Latin-1 character of the same value, so every byte stays one
// distinct character.
const CodePageTable& codePageTable(int charset);

// Decodes byte by byte: character i of the result is byte i of `bytes`.
QString decodeCodePage(QByteArrayView bytes, const CodePageTable& table);

} // namespace quorvel
