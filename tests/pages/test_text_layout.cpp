// Line splitting, line cutting and page breaking, measured with synthetic
// widths so that every expected position is known exactly.
#include "pages/TextLayout.h"
#include "pages/TextLines.h"

#include <QRandomGenerator>
#include <QString>
#include <gtest/gtest.h>

using namespace quorvel;

namespace {

std::vector<QByteArray> linesOf(const QByteArray& bytes)
{
    std::vector<QByteArray> lines;
    for (const LineSpan& span : splitTextLines(bytes))
        lines.push_back(bytes.mid(span.start, span.length));
    return lines;
}

// Advance widths per character ('a' 10 px, 'b' 8, 'c' 9, 'W' 600, others 5);
// '~' has no advance and pulls the string 7 px back, so a longer prefix can
// be narrower than a shorter one, as with kerning.
int syntheticWidth(QStringView text)
{
    int width = 0;
    for (QChar c : text) {
        switch (c.unicode()) {
        case 'a':
            width += 10;
            break;
        case 'b':
            width += 8;
            break;
        case 'c':
            width += 9;
            break;
        case 'W':
            width += 600;
            break;
        case '~':
            width -= 7;
            break;
        default:
            width += 5;
        }
    }
    return width;
}

// The cutting rule taken literally: drop one character at a time from the end.
qsizetype oneAtATime(QStringView rest, const TextWidth& width)
{
    qsizetype length = rest.size();
    while (length > 0 && width(rest.first(length)) > kTextMaxWidth)
        --length;
    return std::max<qsizetype>(length, 1);
}

struct Fragment {
    int page;
    QString text;
    int y;
    bool operator==(const Fragment&) const = default;
};

void PrintTo(const Fragment& f, std::ostream* os)
{
    *os << "page " << f.page << " y " << f.y << " \"" << f.text.toStdString() << "\"";
}

struct Layout {
    std::vector<bool> headings;
    std::vector<Fragment> fragments;
};

Layout layOut(const std::vector<QString>& lines, TextLayoutParams params, const TextWidth& width = syntheticWidth)
{
    std::vector<QStringView> views(lines.begin(), lines.end());
    Layout layout;
    layoutTextPages(views, params, width, [&layout](const LaidOutPage& page) {
        const int pageIndex = int(layout.headings.size());
        layout.headings.push_back(page.heading);
        for (const PlacedFragment& f : page.fragments)
            layout.fragments.push_back({ pageIndex, f.text.toString(), f.y });
    });
    return layout;
}

std::vector<QString> repeatedLines(int count, const QString& line = QStringLiteral("x"))
{
    return std::vector<QString>(count, line);
}

} // namespace

TEST(TextLines, SplitsAtLineEndsAndStopsAtTheFirstNul)
{
    using L = std::vector<QByteArray>;
    const struct {
        const char* name;
        QByteArray bytes;
        L lines;
    } cases[] = {
        { "empty file", "", {} },
        { "no line end", "abc", { "abc" } },
        { "final LF adds no line", "abc\n", { "abc" } },
        { "final CRLF adds no line", "abc\r\n", { "abc" } },
        { "CR", "a\rb", { "a", "b" } },
        { "LF", "a\nb", { "a", "b" } },
        { "CRLF is one end", "a\r\nb", { "a", "b" } },
        { "LFCR is two ends", "a\n\rb", { "a", "", "b" } },
        { "lone LF", "\n", { "" } },
        { "LF CR at the end", "\n\r", { "", "" } },
        { "two CRLF", "\r\n\r\n", { "", "" } },
        { "three empty lines", "a\n\n\n\nb", { "a", "", "", "", "b" } },
        { "CR CR LF", "a\r\r\nb", { "a", "", "b" } },
        { "NUL ends the text", QByteArray("a\0b\nc", 5), { "a" } },
        { "NUL first", QByteArray("\0abc", 4), {} },
        { "NUL after a line end", QByteArray("a\nb\0\nc", 6), { "a", "b" } },
        { "NUL between CR and LF", QByteArray("a\r\0\nb", 5), { "a" } },
        { "byte-order mark is text",
            "\xEF\xBB\xBF"
            "abc\n",
            { "\xEF\xBB\xBF"
              "abc" } },
        { "spaces and tabs kept", " \ta \n", { " \ta " } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(linesOf(c.bytes), c.lines) << c.name;
}

TEST(TextLines, DecodedTextSplitsAsItsBytesDo)
{
    const QByteArray samples[] = {
        "",
        "abc\n",
        "a\r\nb\n\rc\r\r\nd\n\n",
        "\r",
        QByteArray("a\nb\0\nc", 6),
        QByteArray("a\r\0\nb", 5),
        "\xEF\xBB\xBF"
        "abc\n",
    };
    for (const QByteArray& bytes : samples)
        EXPECT_EQ(splitTextLines(QString::fromLatin1(bytes)), splitTextLines(bytes)) << bytes.toStdString();

    // A character whose UTF-16 bytes are LF and CR is no line end.
    EXPECT_EQ(splitTextLines(u"a\u0D0Ab\u0A0D"), (std::vector<LineSpan> { { 0, 4 } }));
    EXPECT_EQ(splitTextLines(u"\u65E5\r\n\U0002000B"), (std::vector<LineSpan> { { 0, 1 }, { 3, 2 } }));
}

TEST(TextLines, TextLengthEndsAtTheFirstNul)
{
    EXPECT_EQ(textLength(QByteArray("ab\0c\0", 5)), 2);
    EXPECT_EQ(textLength("abc"), 3);
    EXPECT_EQ(textLength(""), 0);
}

TEST(TextCut, FindsWhatRemovingOneCharacterAtATimeFinds)
{
    const struct {
        const char* name;
        QString rest;
        qsizetype expected;
    } cases[] = {
        { "exactly 478 fits whole", QString(47, 'a') + 'b', 48 },
        { "479 loses its last character", QString(47, 'a') + 'c', 47 },
        { "short line whole", QStringLiteral("abc"), 3 },
        { "cut inside a word, spaces counted", QString(100, 'a'), 47 },
        { "single character wider than the page", QStringLiteral("Wab"), 1 },
        { "wide character after narrow ones", QStringLiteral("aaW"), 2 },
        { "a longer prefix narrower than a shorter one", QString(47, 'a') + "c~", 49 },
        { "dip beyond the first misfit", QString(47, 'a') + "cc~~", 51 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(fittingLength(c.rest, syntheticWidth), c.expected) << c.name;
}

TEST(TextCut, NeverCutsASurrogatePair)
{
    // Each code unit of U+1F600 measures 5 px.
    const QString pair = QStringLiteral("\U0001F600");
    const struct {
        const char* name;
        QString rest;
        int maxWidth;
        qsizetype expected;
    } cases[] = {
        { "pair at the cut goes to the next line", QString(47, 'a') + pair + 'a', kTextMaxWidth, 47 },
        { "pair that fits stays whole", QString(46, 'a') + pair + 'a', kTextMaxWidth, 48 },
        { "pair wider than the page stands alone", pair + 'a', 7, 2 },
        { "pairs in a row", pair + pair + pair, 12, 2 },
        { "lone high surrogate at the end", QString(3, 'a') + pair.front(), kTextMaxWidth, 4 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(fittingLength(c.rest, syntheticWidth, c.maxWidth), c.expected) << c.name;
}

TEST(TextCut, AgreesWithTheLiteralRuleOnRandomLines)
{
    // Kerning-like dips ('~') stand apart, as contextual shaping makes them.
    QRandomGenerator random(42);
    const char16_t alphabet[] = u"abcd ";
    for (int trial = 0; trial < 300; ++trial) {
        // Mostly short rests, some past the length that is first measured whole.
        const int size = 1 + int(random.bounded(trial % 10 == 0 ? 2000 : 200));
        QString line;
        int sinceDip = 0;
        for (int i = 0; i < size; ++i, ++sinceDip) {
            if (sinceDip > 3 && random.bounded(8) == 0) {
                line += QLatin1Char('~');
                sinceDip = 0;
            } else {
                line += QChar(alphabet[random.bounded(int(std::size(alphabet)) - 1)]);
            }
        }
        QStringView rest(line);
        while (!rest.isEmpty()) {
            const qsizetype expected = oneAtATime(rest, syntheticWidth);
            ASSERT_EQ(fittingLength(rest, syntheticWidth), expected) << "trial " << trial;
            rest = rest.sliced(expected);
        }
    }
}

TEST(TextCut, LongLineIsNeverMeasuredWhole)
{
    const QString line(100000, 'a');
    qsizetype measuredCharacters = 0;
    qsizetype longest = 0;
    const TextWidth counting = [&](QStringView text) {
        measuredCharacters += text.size();
        longest = std::max(longest, text.size());
        return syntheticWidth(text);
    };
    const Layout layout = layOut({ line }, { 248, 13, false }, counting);
    EXPECT_EQ(layout.fragments.size(), 100000u / 47 + 1);
    EXPECT_LE(longest, 1024);
    EXPECT_LT(measuredCharacters, qsizetype(line.size()) * 40);
}

// Zero-width characters and a long run of combining marks make fragments of
// bounded length, each measured in bounded pieces: '0' has no width here,
// and U+0301 (a combining mark) none either.
TEST(TextCut, FragmentsAndRunsOfJoiningCharactersAreBounded)
{
    const QString mark(QChar(0x0301));
    const QString pair = QStringLiteral("\U0001F600");
    const TextWidth width = [](QStringView text) {
        int sum = 0;
        for (const QChar c : text)
            sum += c == u'0' || c == QChar(0x0301) ? 0 : 5;
        return sum;
    };
    const struct {
        const char* name;
        QString line;
        qsizetype firstFragment;
    } cases[] = {
        { "marks after a letter", 'a' + mark.repeated(5000), 33 }, // the letter and 32 marks
        { "marks alone", mark.repeated(100), 32 },
        { "32 marks stay with their letter", 'a' + mark.repeated(32) + 'b', 34 },
        { "zero-width letters", QString(10000, '0'), 2048 },
        { "a pair across the length limit", QString(2047, '0') + pair, 2047 },
        { "marks between letters", (QChar(u'e') + mark.repeated(3)).repeated(500), 380 }, // cut by width: 95 letters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qsizetype longest = 0;
        qsizetype measured = 0;
        const TextWidth counting = [&](QStringView text) {
            longest = std::max(longest, text.size());
            measured += text.size();
            return width(text);
        };
        const Layout layout = layOut({ c.line }, { 248, 13, false }, counting);
        ASSERT_FALSE(layout.fragments.empty());
        EXPECT_EQ(layout.fragments.front().text.size(), c.firstFragment);
        QString joined;
        for (const Fragment& f : layout.fragments) {
            joined += f.text;
            EXPECT_LE(f.text.size(), 2048);
        }
        EXPECT_EQ(joined, c.line);
        EXPECT_LE(longest, 2048);
        EXPECT_LT(measured, qsizetype(c.line.size()) * 40);
    }
}

// A line handed in piece by piece, as it is read, is laid out and its pages
// handed out before its end arrives, and the pages are those of the whole.
TEST(TextPagesLayout, ALineHandedInPiecesGivesThePagesOfTheWholeLine)
{
    QRandomGenerator random(7);
    const char16_t alphabet[] = u"abcd ~";
    QString line;
    for (int i = 0; i < 30000; ++i) {
        line += QChar(alphabet[random.bounded(int(std::size(alphabet)) - 1)]);
        if (random.bounded(500) == 0)
            line += QStringLiteral("\U0001F600");
    }
    const Layout whole = layOut({ line, "x" }, { 248, 13, true });
    for (const qsizetype piece : { 1, 7, 1000, 5000, 40000 }) {
        SCOPED_TRACE(piece);
        Layout pieces;
        qsizetype known = 0;
        qsizetype longestHeld = 0;
        int pagesBeforeTheEnd = 0;
        TextPageLayout layout({ 248, 13, true }, syntheticWidth, [&](const LaidOutPage& page) {
            pieces.headings.push_back(page.heading);
            for (const PlacedFragment& f : page.fragments)
                pieces.fragments.push_back({ int(pieces.headings.size()) - 1, f.text.toString(), f.y });
            pagesBeforeTheEnd += known < line.size() ? 1 : 0;
        });
        qsizetype placed = 0;
        while (known < line.size()) {
            known = std::min(line.size(), known + piece);
            if (known < line.size()) {
                placed += layout.addLineStart(QStringView(line).sliced(placed, known - placed));
                longestHeld = std::max(longestHeld, known - placed);
            }
        }
        layout.addLine(QStringView(line).sliced(placed));
        layout.addLine(u"x");
        layout.finish();
        EXPECT_EQ(pieces.headings, whole.headings);
        EXPECT_EQ(pieces.fragments, whole.fragments);
        if (piece < line.size()) {
            EXPECT_GT(pagesBeforeTheEnd, 0);
            EXPECT_LT(longestHeld, TextPageLayout::kLineStartLookahead + piece);
        }
    }
}

TEST(TextPagesLayout, PlacesLinesAndBreaksPages)
{
    // H = 248, h = 13: 19 lines on a page, 18 below the heading.
    Layout plain = layOut(repeatedLines(19), { 248, 13, false });
    ASSERT_EQ(plain.headings, (std::vector<bool> { false, false }));
    ASSERT_EQ(plain.fragments.size(), 19u);
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(plain.fragments[i], (Fragment { 0, "x", 1 + 13 * i }));

    EXPECT_EQ(layOut(repeatedLines(18), { 248, 13, false }).headings.size(), 1u);

    Layout headed = layOut(repeatedLines(18), { 248, 13, true });
    EXPECT_EQ(headed.headings, (std::vector<bool> { true, false }));
    EXPECT_EQ(headed.fragments.front(), (Fragment { 0, "x", 14 }));
    EXPECT_EQ(headed.fragments.back(), (Fragment { 0, "x", 14 + 13 * 17 }));

    Layout continued = layOut(repeatedLines(20), { 248, 13, true });
    EXPECT_EQ(continued.headings, (std::vector<bool> { true, false }));
    EXPECT_EQ(continued.fragments[18], (Fragment { 1, "x", 1 }));
    EXPECT_EQ(continued.fragments[19], (Fragment { 1, "x", 14 }));
}

TEST(TextPagesLayout, LinesPerPageFollowPageAndLineHeight)
{
    const struct {
        int pageHeight;
        int lineHeight;
        bool heading;
        int firstPageLines;
    } cases[] = {
        { 248, 13, false, 19 },
        { 248, 13, true, 18 },
        { 100, 33, false, 3 },
        { 100, 33, true, 2 },
        { 100, 50, true, 1 },
        { 100, 99, false, 1 },
        { 100, 120, false, 1 }, // taller than the page: one fragment per page
        { 100, 120, true, 1 },
        { 480, 1, false, 479 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pageHeight << "/" << c.lineHeight << (c.heading ? " heading" : ""));
        const Layout layout = layOut(repeatedLines(1000), { c.pageHeight, c.lineHeight, c.heading });
        const auto onPage = [&](int page) {
            return std::count_if(
                layout.fragments.begin(), layout.fragments.end(), [page](const Fragment& f) { return f.page == page; });
        };
        EXPECT_EQ(onPage(0), c.firstPageLines);
        const int plainLines = std::max(1, (c.pageHeight - 1) / c.lineHeight);
        EXPECT_EQ(onPage(1), plainLines);
        for (const Fragment& f : layout.fragments) {
            const bool firstOnPage = f.y == kTextTop || (f.page == 0 && c.heading && f.y == kTextTop + c.lineHeight);
            if (!firstOnPage) {
                EXPECT_LE(f.y + c.lineHeight, c.pageHeight);
            }
        }
    }
}

TEST(TextPagesLayout, EmptyLinesCutsAndEmptyText)
{
    const Layout empty = layOut({}, { 248, 13, true });
    EXPECT_EQ(empty.headings, std::vector<bool> { true });
    EXPECT_TRUE(empty.fragments.empty());

    EXPECT_EQ(layOut({}, { 248, 13, false }).headings, std::vector<bool> { false });

    const Layout blanks = layOut({ "a", "", "", "", "b" }, { 248, 13, false });
    const std::vector<Fragment> expected { { 0, "a", 1 }, { 0, " ", 14 }, { 0, " ", 27 }, { 0, " ", 40 },
        { 0, "b", 53 } };
    EXPECT_EQ(blanks.fragments, expected);

    // The rest of a cut line starts the next line with its leading spaces.
    const QString line = QString(46, 'a') + "bb  b" + QString(40, 'a');
    const Layout cut = layOut({ line }, { 248, 13, false });
    const std::vector<Fragment> pieces { { 0, QString(46, 'a') + "bb", 1 }, { 0, "  b" + QString(40, 'a'), 14 } };
    EXPECT_EQ(cut.fragments, pieces);
}

TEST(TextPagesLayout, WideCharactersStandAloneAndLayoutEnds)
{
    const Layout layout = layOut({ "WW", "aWa" }, { 248, 300, false });
    const std::vector<Fragment> expected { { 0, "W", 1 }, { 1, "W", 1 }, { 2, "a", 1 }, { 3, "W", 1 }, { 4, "a", 1 } };
    EXPECT_EQ(layout.fragments, expected);
    EXPECT_EQ(layout.headings.size(), 6u);
}
