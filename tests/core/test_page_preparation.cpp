// The command line's values of a page preparation (--rotate, --crop,
// --split) and their one-line errors, and the list's description of it.
#include "core/PagePreparation.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

TEST(PreparationOptions, ValuesAndErrors)
{
    using Split = PagePreparation::Split;
    const struct {
        const char* option;
        const char* text;
        bool ok;
        const char* errorPart; // in the message of a bad value
    } cases[] = {
        { "rotate", "90", true, "" },
        { "rotate", "180", true, "" },
        { "rotate", " 270 ", true, "" },
        { "rotate", "0", false, "90, 180 or 270" },
        { "rotate", "45", false, "bad value for --rotate: \"45\"" },
        { "rotate", "-90", false, "90, 180 or 270" },
        { "rotate", "", false, "90, 180 or 270" },
        { "crop", "800x600+10+20", true, "" },
        { "crop", "1x1+0+0", true, "" },
        { "crop", "0x600+0+0", false, "at least 1" },
        { "crop", "800x0+0+0", false, "at least 1" },
        { "crop", "800x600", false, "WIDTHxHEIGHT+X+Y" },
        { "crop", "800x600-5+0", false, "WIDTHxHEIGHT+X+Y" },
        { "crop", "800X600+0+0", false, "WIDTHxHEIGHT+X+Y" },
        { "crop", "99999999999x1+0+0", false, "WIDTHxHEIGHT+X+Y" },
        { "crop", "70000x1+0+0", false, "up to 65535" },
        { "crop", "1x1+0+65536", false, "up to 65535" },
        { "split", "", true, "" },
        { "split", "ltr", true, "" },
        { "split", "rtl", true, "" },
        { "split", "RTL", false, "bad value for --split: \"RTL\"" },
        { "split", "both", false, "ltr" },
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        QString error;
        bool ok = false;
        if (QLatin1String(c.option) == QLatin1String("rotate"))
            ok = parseRotation(text, &error).has_value();
        else if (QLatin1String(c.option) == QLatin1String("crop"))
            ok = parseCrop(text, &error).has_value();
        else
            ok = parseSplit(text, &error).has_value();
        EXPECT_EQ(ok, c.ok) << c.option << " " << c.text;
        if (!c.ok) {
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorPart))) << error.toStdString();
            EXPECT_FALSE(error.contains(QLatin1Char('\n')));
        }
    }
    EXPECT_EQ(parseRotation(QStringLiteral("270")), 270);
    EXPECT_EQ(parseCrop(QStringLiteral("800x600+10+20")), QRect(10, 20, 800, 600));
    EXPECT_EQ(cropText(QRect(10, 20, 800, 600)), QStringLiteral("800x600+10+20"));
    EXPECT_EQ(parseSplit(QString()), Split::LeftFirst);
    EXPECT_EQ(parseSplit(QStringLiteral("ltr")), Split::LeftFirst);
    EXPECT_EQ(parseSplit(QStringLiteral("rtl")), Split::RightFirst);
}

TEST(PreparationOptions, Description)
{
    EXPECT_EQ(describePreparation({}), QString());
    PagePreparation preparation;
    preparation.rotate = 90;
    preparation.split = PagePreparation::Split::RightFirst;
    preparation.deskew = true;
    EXPECT_EQ(describePreparation(preparation), QStringLiteral("rotated 90°, split (right first), straightened"));
    preparation = {};
    preparation.crop = QRect(1, 2, 3, 4);
    preparation.split = PagePreparation::Split::LeftFirst;
    preparation.trim = true;
    preparation.clean = true;
    preparation.fitWidth = true;
    EXPECT_EQ(describePreparation(preparation),
        QStringLiteral("cropped to 3x4+1+2, split (left first), trimmed, cleaned up, fit to width"));
    preparation = {};
    preparation.rotate = 180;
    preparation.split = PagePreparation::Split::RightFirst;
    preparation.scan = true;
    EXPECT_EQ(describePreparation(preparation), QStringLiteral("rotated 180°, prepared as scans (right page first)"));
}

} // namespace
