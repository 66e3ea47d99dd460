// Byte-to-character tables of the font character sets.
#include "pages/CodePage.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace Qt::StringLiterals;

TEST(CodePage, CharsetNumbersPickTheirCodePage)
{
    const struct {
        int charset;
        const char* codePage;
    } cases[] = {
        { 0, "CP1252" },
        { 1, "CP1252" },
        { 2, "ISO-8859-1" },
        { 238, "CP1250" },
        { 204, "CP1251" },
        { 161, "CP1253" },
        { 162, "CP1254" },
        { 177, "CP1255" },
        { 178, "CP1256" },
        { 186, "CP1257" },
        { 163, "CP1258" },
        { 222, "CP874" },
        { 255, "CP437" },
        { 128, "CP1252" },
        { -1, "CP1252" },
        { 100000, "CP1252" },
    };
    for (const auto& c : cases)
        EXPECT_STREQ(codePageName(c.charset), c.codePage) << c.charset;
}

TEST(CodePage, BytesMapToTheCharactersOfTheirCodePage)
{
    const struct {
        int charset;
        unsigned char byte;
        char16_t expected;
    } cases[] = {
        { 1, 0xA7, u'§' }, // the line-height sample's last character
        { 0, 0xE9, u'é' },
        { 1, 0x80, u'€' },
        { 1, 0x81, u'\u0081' }, // undefined in 1252: its Latin-1 character
        { 238, 0xE9, u'é' },
        { 238, 0x9A, u'š' },
        { 204, 0xE9, u'й' },
        { 161, 0xE9, u'ι' },
        { 162, 0xFD, u'ı' },
        { 177, 0xE0, u'א' },
        { 178, 0xC7, u'ا' },
        { 186, 0xE0, u'ą' },
        { 163, 0xDE, u'\u0303' }, // a combining accent stays one character on its own
        { 163, 0x61, u'a' }, // a base letter is not held back for an accent
        { 222, 0xA1, u'ก' },
        { 222, 0xFF, u'\u00FF' }, // undefined in 874
        { 255, 0x82, u'é' },
        { 255, 0xDB, u'█' },
        { 2, 0xA7, u'\u00A7' },
        { 2, 0x80, u'\u0080' },
    };
    for (const auto& c : cases)
        EXPECT_EQ(codePageTable(c.charset)[c.byte], c.expected) << c.charset << " byte " << int(c.byte);
}

TEST(CodePage, EveryTableKeepsLineEndsAndNulAndGivesEachByteItsOwnCharacter)
{
    for (int charset : { 1, 2, 238, 204, 161, 162, 177, 178, 186, 163, 222, 255 }) {
        SCOPED_TRACE(charset);
        const CodePageTable& table = codePageTable(charset);
        for (int byte = 0; byte < 0x80; ++byte)
            EXPECT_EQ(table[byte], char16_t(byte)) << byte;
        const QSet<char16_t> distinct(table.begin(), table.end());
        EXPECT_EQ(distinct.size(), 256);
    }
}

TEST(CodePage, DecodingKeepsOneCharacterPerByte)
{
    const QByteArray bytes("A\xE9\x00\xA7\r\n", 6);
    EXPECT_EQ(decodeCodePage(bytes, codePageTable(204)), QString::fromUtf16(u"Aй\0§\r\n", 6));
    EXPECT_EQ(decodeCodePage(bytes, codePageTable(1)).size(), bytes.size());
    EXPECT_TRUE(decodeCodePage(QByteArrayView(), codePageTable(1)).isEmpty());
}

TEST(CodePage, DoubleByteCharsetsPickTheirCodePage)
{
    const struct {
        int charset;
        const char* codePage;
    } cases[] = {
        { 128, "CP932" },
        { 129, "CP949" },
        { 134, "CP936" },
        { 136, "CP950" },
        { 1, nullptr },
        { 130, nullptr }, // Johab stays 8-bit
        { kUtf8Charset, nullptr },
    };
    for (const auto& c : cases)
        EXPECT_STREQ(doubleByteCodePageName(c.charset), c.codePage) << c.charset;
}

TEST(CodePage, TextDecodesInItsCharacterSet)
{
    const char16_t fffd = u'\uFFFD';
    const struct {
        const char* name;
        int charset;
        QByteArray bytes;
        QString text;
    } cases[] = {
        { "Shift-JIS pairs", 128, "\x93\xFA\x96\x7B\x8C\xEA", u"日本語"_s },
        { "Shift-JIS half-width kana and ASCII", 128, "\xB1\xB2 a\\~", u"ｱｲ a\\~"_s },
        { "Hangul", 129, "\xC7\xD1\xB1\xB9\xBE\xEE", u"한국어"_s },
        { "GB2312", 134, "\xD6\xD0\xCE\xC4", u"中文"_s },
        { "Big5", 136, "\xA4\xA4\xA4\xE5", u"中文"_s },
        { "lead byte before a line end", 128, "\x93\xFA\x81\r\nx", u"日"_s + fffd + u"\r\nx"_s },
        { "lead byte before a space", 136, "\xA4 \xA4\xA4", fffd + u" 中"_s },
        { "lead byte at the end", 129, "ab\xC7", u"ab"_s + fffd },
        { "byte of no character", 128, "\xA0x", fffd + u"x"_s },
        { "NUL ends the text", 134, QByteArray("\xD6\xD0\0\xCE\xC4", 5), u"中"_s },
        { "8-bit: the byte-order mark is text", 1,
            "\xEF\xBB\xBF"
            "a",
            u"ï»¿a"_s },
        { "8-bit: so is a UTF-16 one", 0,
            "\xFF\xFE"
            "a",
            u"ÿþa"_s },
        { "UTF-8", kUtf8Charset, "\xE6\x97\xA5 \xC3\xA9", u"日 é"_s },
        { "UTF-8 byte-order mark skipped", kUtf8Charset,
            "\xEF\xBB\xBF"
            "a\xEF\xBB\xBF",
            u"a\uFEFF"_s },
        { "UTF-8 outside the BMP", kUtf8Charset, "\xF0\xA0\x80\x8B", u"\U0002000B"_s },
        { "invalid UTF-8 keeps the rest", kUtf8Charset, "a\xFF\nb", u"a"_s + fffd + u"\nb"_s },
        { "UTF-8 NUL ends the text", kUtf8Charset, QByteArray("a\0b", 3), u"a"_s },
        { "UTF-16 LE", kUtf8Charset,
            QByteArray("\xFF\xFE"
                       "a\0\r\0\n\0\xE5\x65",
                10),
            u"a\r\n日"_s },
        { "UTF-16 BE", kUtf8Charset, QByteArray("\xFE\xFF\0a\0\n\x65\xE5", 8), u"a\n日"_s },
        { "UTF-16 surrogate pair", kUtf8Charset, "\xFF\xFE\x40\xD8\x0B\xDC", u"\U0002000B"_s },
        { "UTF-16 lone surrogates", kUtf8Charset,
            QByteArray("\xFF\xFE\x00\xD8"
                       "a\0\x0B\xDC",
                8),
            fffd + u"a"_s + fffd },
        { "UTF-16 odd last byte", kUtf8Charset,
            QByteArray("\xFF\xFE"
                       "a\0b",
                5),
            u"a"_s + fffd },
        { "UTF-16 NUL ends the text", kUtf8Charset,
            QByteArray("\xFF\xFE"
                       "a\0\0\0b\0",
                8),
            u"a"_s },
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeText(c.bytes, c.charset), c.text) << c.name;
}

TEST(CodePage, DoubleByteSetsKeepAsciiAndNoLeadByteSwallowsALineEnd)
{
    for (int charset : { 128, 129, 134, 136 }) {
        SCOPED_TRACE(charset);
        for (int byte = 1; byte < 0x80; ++byte)
            EXPECT_EQ(decodeText(QByteArray(1, char(byte)), charset), QString(QChar(byte))) << byte;
        for (int byte = 0x80; byte < 0x100; ++byte) {
            for (const char* end : { "\r", "\n" }) {
                const QString text = decodeText(QByteArray(1, char(byte)) + end + "z", charset);
                EXPECT_TRUE(text.endsWith(QLatin1String(end) + 'z')) << byte;
                EXPECT_EQ(text.size(), 3) << byte;
            }
        }
    }
}

// Decoding in blocks gives the text of decoding all at once, wherever the
// blocks end: inside a UTF-8 sequence, between a lead byte and its trail
// byte, inside a UTF-16 unit or surrogate pair, before or after a NUL.
TEST(CodePage, BlocksDecodeToTheTextOfTheWhole)
{
    // Bytes that make up the characters of each set, valid and broken ones.
    const QByteArray pieces[] = { "a", "\r\n", "\r", "\n", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\xA0\x80\x8B", "\x80",
        "\xC3", "\xE6\x97", "\xFF", "\x93\xFA", "\x81", "\xA4", "\x00\xD8", "\x3D\xD8\x00\xDE", "\x00\xDC",
        "\xEF\xBB\xBF", QByteArray("\0", 1) };
    const QByteArray starts[] = { "", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF", "\xEF\xBB", "\xFF" };
    const int charsets[] = { 1, 204, 128, 129, 134, 136, kUtf8Charset };
    std::uint32_t seed = 12345;
    const auto random = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = starts[random(std::size(starts))];
        const std::uint32_t count = random(40);
        for (std::uint32_t i = 0; i < count; ++i) {
            const QByteArray& piece = pieces[random(std::size(pieces))];
            // NULs now and then only, so that most texts run to their end.
            if (piece.startsWith('\0') && random(4) != 0)
                continue;
            bytes += piece;
        }
        for (const int charset : charsets) {
            const QString whole = decodeText(bytes, charset);
            for (const qsizetype blockSize : { 1, 2, 3, 5 }) {
                TextDecoder decoder(charset);
                QString text;
                for (qsizetype at = 0; at < bytes.size() && !decoder.ended(); at += blockSize)
                    text += decoder.decode(bytes.mid(at, blockSize), at + blockSize >= bytes.size());
                if (!decoder.ended())
                    text += decoder.decode({}, true);
                ASSERT_EQ(text, whole) << "charset " << charset << ", blocks of " << blockSize << ": "
                                       << bytes.toHex(' ').toStdString();
            }
        }
    }
}
