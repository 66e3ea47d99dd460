#include "settings/IniValues.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(IniValues, ParsesIntegerSyntax)
{
    struct Case {
        const char* text;
        std::optional<int> expected;
    };
    const Case cases[] = {
        { "0", 0 }, { "255", 255 }, { "  42", 42 }, { "+7", 7 }, { "-16777208", -16777208 }, { "000123", 123 },
        { "-000123", -123 }, { "2147483647", 2147483647 }, { "-2147483648", -2147483647 - 1 }, { "$FF", 255 },
        { "0xff", 255 }, { "0XfF", 255 }, { "xA", 10 }, { "X10", 16 }, { "$000000000001", 1 },
        { "$7FFFFFFF", 2147483647 }, { "$80000000", -2147483647 - 1 }, { "$FFFFFF01", -255 }, { "$FFFFFFFF", -1 },
        { "-$10", -16 }, { "+0x10", 16 }, { "-$FFFFFFFF", 1 }, { "", std::nullopt }, { "   ", std::nullopt },
        { "-", std::nullopt }, { "abc", std::nullopt }, { "12px", std::nullopt }, { "1 2", std::nullopt },
        { "--1", std::nullopt }, { "+-1", std::nullopt }, { "- 1", std::nullopt }, { "$", std::nullopt },
        { "0x", std::nullopt }, { "-$", std::nullopt }, { "$G", std::nullopt }, { "0x$1", std::nullopt },
        { "00x10", std::nullopt }, { "ff", std::nullopt }, { "1.5", std::nullopt }, { "2147483648", std::nullopt },
        { "-2147483649", std::nullopt }, { "99999999999999999999", std::nullopt }, { "$100000000", std::nullopt },
        { "$FFFFFFFFFFFFFFFFF", std::nullopt }, { "\xd9\xa3", std::nullopt }, // an Arabic-Indic digit is no digit here
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseIniInteger(QString::fromUtf8(c.text)), c.expected) << "text: \"" << c.text << '"';
}

TEST(IniValues, FormatsSignedDecimalThatReadsBack)
{
    for (const int value : { 0, 1, -1, 480, -16777208, 2147483647, -2147483647 - 1 }) {
        const QString text = formatIniInteger(value);
        EXPECT_FALSE(text.startsWith(u'+'));
        EXPECT_EQ(parseIniInteger(text), value);
    }
    EXPECT_EQ(formatIniInteger(-16777208), QStringLiteral("-16777208"));
}

TEST(IniValues, OnOffIsAnyNonZeroIntegerAndKeepsCurrentOtherwise)
{
    for (const bool current : { false, true }) {
        EXPECT_TRUE(parseIniOnOff(QStringLiteral("2"), current));
        EXPECT_TRUE(parseIniOnOff(QStringLiteral("-1"), current));
        EXPECT_TRUE(parseIniOnOff(QStringLiteral("$1"), current));
        EXPECT_FALSE(parseIniOnOff(QStringLiteral("0"), current));
        EXPECT_FALSE(parseIniOnOff(QStringLiteral("0x0"), current));
        EXPECT_EQ(parseIniOnOff(QStringLiteral("yes"), current), current);
        EXPECT_EQ(parseIniOnOff(QString(), current), current);
    }
    EXPECT_EQ(formatIniOnOff(true), QStringLiteral("1"));
    EXPECT_EQ(formatIniOnOff(false), QStringLiteral("0"));
}
