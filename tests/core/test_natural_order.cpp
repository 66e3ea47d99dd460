// Natural order as a file manager shows names: numbers by value, letters
// without regard to case, and paths folder by folder.
#include "core/NaturalOrder.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

struct Case {
    const char* before;
    const char* after;
};

TEST(NaturalOrder, OrdersTheTableOfPairs)
{
    const Case cases[] = {
        { "page2.png", "page10.png" },
        { "page9", "page10" },
        { "a.png", "B.png" },
        { "b.png", "C.png" },
        { "Chapter 1", "chapter 2" },
        { "x1y2", "x1y10" },
        { "1.png", "01a.png" },
        { "img001.jpg", "img002.jpg" },
        { "page2/z.png", "page10/a.png" }, // folders by their own names
        { "a/b.png", "a.png" }, // the folder "a" before the file "a.png"
        { "vol1/page10.png", "vol2/page2.png" },
    };
    for (const Case& pair : cases) {
        const QString a = QString::fromUtf8(pair.before);
        const QString b = QString::fromUtf8(pair.after);
        EXPECT_LT(naturalPathCompare(a, b), 0) << pair.before << " < " << pair.after;
        EXPECT_GT(naturalPathCompare(b, a), 0) << pair.after << " > " << pair.before;
    }
}

TEST(NaturalOrder, NamesEqualButForCaseOrZerosStillHaveOneOrder)
{
    EXPECT_NE(naturalCompare(QStringLiteral("a.png"), QStringLiteral("A.png")), 0);
    EXPECT_NE(naturalCompare(QStringLiteral("x1"), QStringLiteral("x01")), 0);
    EXPECT_EQ(naturalCompare(QStringLiteral("same"), QStringLiteral("same")), 0);

    QStringList one { QStringLiteral("a.png"), QStringLiteral("A.png"), QStringLiteral("x01"), QStringLiteral("x1") };
    QStringList other { QStringLiteral("x1"), QStringLiteral("A.png"), QStringLiteral("x01"), QStringLiteral("a.png") };
    sortNaturally(one);
    sortNaturally(other);
    EXPECT_EQ(one, other);
}

TEST(NaturalOrder, SortsAFolderListing)
{
    QStringList names { QStringLiteral("page10.png"), QStringLiteral("Page1.png"), QStringLiteral("page2.png"),
        QStringLiteral("cover.jpg"), QStringLiteral("Zebra.txt"), QStringLiteral("apple.txt") };
    sortNaturally(names);
    EXPECT_EQ(names,
        (QStringList { QStringLiteral("apple.txt"), QStringLiteral("cover.jpg"), QStringLiteral("Page1.png"),
            QStringLiteral("page2.png"), QStringLiteral("page10.png"), QStringLiteral("Zebra.txt") }));
}

} // namespace
