// The font dialog: sizes it cannot show, and the sample drawn as text pages are.
#include "gui/FontDialog.h"
#include "pages/TextFont.h"

#include <QFontInfo>
#include <QLabel>
#include <QSpinBox>
#include <gtest/gtest.h>
#include <limits>

using namespace quorvel;

namespace {

QLabel* sampleOf(const FontDialog& dialog)
{
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("AaBb")))
            return label;
    }
    return nullptr;
}

} // namespace

TEST(FontDialog, ShowsPixelHeightsAndOddSizesInPointsAndKeepsThemUnlessChanged)
{
    const struct {
        int size;
        int shown; // points
        int samplePixels;
    } cases[] = {
        { 8, 8, 11 },
        { 12, 12, 16 },
        { -8, 6, 8 },
        { -13, 10, 13 },
        { -1, 1, 1 },
        { 0, 8, 11 },
        { 500, 400, 667 },
        { std::numeric_limits<int>::min(), 400, kMaxFontPixels },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        FontSpec initial;
        initial.pointSize = c.size;
        FontDialog dialog(initial);
        auto* size = dialog.findChild<QSpinBox*>(QStringLiteral("Size"));
        ASSERT_NE(size, nullptr);
        EXPECT_EQ(size->value(), c.shown);
        EXPECT_EQ(dialog.font().pointSize, c.size);
        QLabel* sample = sampleOf(dialog);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->font().pixelSize(), c.samplePixels);

        size->setValue(c.shown == 20 ? 21 : 20);
        EXPECT_EQ(dialog.font().pointSize, size->value());
        EXPECT_EQ(sample->font().pixelSize(), pointsToPixels(size->value()));
    }
}

TEST(FontDialog, SampleUsesTheFaceOfTheTextPages)
{
    FontSpec initial; // "MS Sans Serif", which this system lacks
    FontDialog dialog(initial);
    QLabel* sample = sampleOf(dialog);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(QFontInfo(sample->font()).family(), QFontInfo(textFont(initial)).family());
    EXPECT_EQ(sample->font().pixelSize(), textFont(initial).pixelSize());
}
