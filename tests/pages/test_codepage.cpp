// Byte-to-character tables of the font character sets.
#include "pages/CodePage.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace quorvel;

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
