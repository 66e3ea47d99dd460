// The character sets of text files. The 8-bit sets map every byte to one
// character of the font's character set through a 256-entry table; the
// double-byte sets of East Asia (Shift-JIS, Hangul, GB2312, Big5) read a lead
// byte and its trail byte as one character; the UTF-8 choice reads UTF-8, or
// UTF-16 after its byte-order mark.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <array>

namespace quorvel {

using CodePageTable = std::array<char16_t, 256>;

// The character-set number that stands for UTF-8 text. No Windows font
// character set uses it.
constexpr int kUtf8Charset = 253;

// The 8-bit code page of a font character-set number: 0 (ANSI) and 1
// (default) are Windows-1252, 2 (symbol) is Latin-1, 238 Windows-1250, 204
// Windows-1251, 161 Windows-1253, 162 Windows-1254, 177 Windows-1255, 178
// Windows-1256, 186 Windows-1257, 163 Windows-1258, 222 Windows-874, 255
// code page 437; every other number Windows-1252. The double-byte sets and
// UTF-8 (see doubleByteCodePageName and decodeText) use no 8-bit table.
const char* codePageName(int charset);

// The double-byte code page of a character-set number: 128 (Shift-JIS) code
// page 932, 129 (Hangul) 949, 134 (GB2312) 936, 136 (Big5) 950; nullptr for
// every other number.
const char* doubleByteCodePageName(int charset);

// The byte-to-UTF-16 table of an 8-bit character set, built once per code page
// and shared read-only between threads. A byte the code page leaves undefined
// maps to the Latin-1 character of the same value, so every byte stays one
// distinct character.
const CodePageTable& codePageTable(int charset);

// Decodes byte by byte: character i of the result is byte i of `bytes`.
QString decodeCodePage(QByteArrayView bytes, const CodePageTable& table);

// The text of a text file's bytes in the character set `charset`, up to its
// end, the first NUL character:
// - an 8-bit set: one character per byte (decodeCodePage), a byte-order mark
//   included;
// - a double-byte set: a lead byte and its trail byte are one character; a
//   byte that starts no character of the code page becomes U+FFFD and the
//   next byte is read afresh, so a broken pair never swallows a line end;
// - kUtf8Charset: a UTF-8 byte-order mark is skipped, a UTF-16 LE or BE one
//   switches to UTF-16; invalid UTF-8 or UTF-16 becomes U+FFFD and decoding
//   goes on after it.
QString decodeText(QByteArrayView bytes, int charset);

// decodeText for bytes that come in blocks: the text of all blocks together
// is exactly decodeText of all bytes together. A character whose bytes
// straddle two blocks (a UTF-8 sequence, a lead byte and its trail byte, a
// UTF-16 surrogate pair) is held back until the next block.
class TextDecoder {
public:
    explicit TextDecoder(int charset);

    // The text of the next `block`; `last` for the file's final block.
    QString decode(QByteArrayView block, bool last);
    // The text has ended: a NUL or the last block was reached.
    bool ended() const { return ended_; }

private:
    enum class Mode { Unknown, Table, DoubleByte, Utf8, Utf16LE, Utf16BE };
    QString decodeUtf16(QByteArrayView bytes, bool last);

    int charset_;
    Mode mode_ = Mode::Unknown;
    int doubleByteSlot_ = -1;
    QByteArray carry_;
    bool utf8Begun_ = false;
    bool ended_ = false;
};

} // namespace quorvel
