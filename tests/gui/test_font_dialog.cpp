// The font dialog: sizes it cannot show, and the sample drawn as text pages are.
#include "gui/FontDialog.h"
#include "pages/Charsets.h"
#include "pages/CodePage.h"
#include "pages/TextFont.h"

#include <QComboBox>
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

TEST(FontDialog, ScriptListOffersTheDoubleByteSetsAndUtf8)
{
    const struct {
        int charset;
        const char* name;
    } cases[] = {
        { 128, "Japanese (Shift-JIS)" },
        { 129, "Korean (Hangul)" },
        { 134, "Chinese Simplified (GB2312)" },
        { 136, "Chinese Traditional (Big5)" },
        { kUtf8Charset, "UTF-8" },
        { 204, "Cyrillic" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FontSpec initial;
        initial.charset = c.charset;
        FontDialog dialog(initial);
        auto* script = dialog.findChild<QComboBox*>(QStringLiteral("Script"));
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(script->currentText(), QString::fromUtf8(c.name));
        EXPECT_EQ(script->count(), int(charsets().size()));
        EXPECT_EQ(dialog.font().charset, c.charset);

        script->setCurrentIndex(script->findText(QStringLiteral("UTF-8")));
        EXPECT_EQ(dialog.font().charset, kUtf8Charset);
    }
}
