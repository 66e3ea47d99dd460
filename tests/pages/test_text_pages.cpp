// Text files rendered to page files with the real font engine.
#include "core/Error.h"
#include "pages/CodePage.h"
#include "pages/TextFont.h"
#include "pages/TextLayout.h"
#include "pages/TextPages.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QString>
#include <QTextLayout>
#include <gtest/gtest.h>
#include <iconv.h>
#include <limits>
#include <thread>

using namespace quorvel;
using quorvel::test::TempDir;
using quorvel::test::writeBytes;
using namespace Qt::StringLiterals;

namespace {

const QColor kBackground(0x99, 0x66, 0x33);
const QColor kInk(0xFF, 0x00, 0x00);

TextPageOptions testOptions(bool heading = false)
{
    TextPageOptions options;
    options.pageHeight = 248;
    options.background = 0x00336699;
    options.font.name = QStringLiteral("DejaVu Sans");
    options.font.pointSize = 8;
    options.font.color = 0x000000FF;
    options.addFileName = heading;
    return options;
}

int lineHeight(const FontSpec& font)
{
    return textLineHeight(QFontMetrics(textFont(font)));
}

QStringList pageFiles(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

QImage readPage(const QString& path)
{
    QImage image(path, "PNG");
    EXPECT_FALSE(image.isNull()) << path.toStdString();
    return image.convertToFormat(QImage::Format_RGB32);
}

bool rowHasInk(const QImage& page, int y, QColor background = kBackground)
{
    for (int x = 0; x < page.width(); ++x) {
        if (page.pixel(x, y) != background.rgb())
            return true;
    }
    return false;
}

// Rows [from, to) hold something other than the background.
bool bandHasInk(const QImage& page, int from, int to)
{
    for (int y = std::max(from, 0); y < std::min(to, page.height()); ++y) {
        if (rowHasInk(page, y))
            return true;
    }
    return false;
}

bool isBlank(const QImage& page)
{
    return !bandHasInk(page, 0, page.height());
}

// Renders `bytes` as "<name>" in a fresh work folder.
struct Rendered {
    TempDir dir;
    QString work;
    int pageNo = 0;
    QStringList files;
    QImage page(int i) const { return readPage(work + '/' + files.at(i)); }
};

std::unique_ptr<Rendered> render(const QByteArray& bytes, const TextPageOptions& options,
    const QString& name = QStringLiteral("notes.txt"), int firstPage = 0)
{
    auto result = std::make_unique<Rendered>();
    result->work = result->dir.file(QStringLiteral("work"));
    QDir().mkpath(result->work);
    const QString source = result->dir.file(name);
    writeBytes(source, bytes);
    result->pageNo = firstPage;
    Text2Pictures(source, result->work, result->pageNo, options, 6);
    result->files = pageFiles(result->work);
    return result;
}

QByteArray numberedLines(int count, const char* lineEnd = "\r\n")
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "Line " + QByteArray::number(i) + lineEnd;
    return text;
}

// The bytes of each character set that its code page leaves undefined in
// 0x80..0x9F; they decode to C1 control characters.
struct UndefinedBytes {
    int charset;
    QByteArray bytes;
};

std::vector<UndefinedBytes> undefinedBytesOfEveryCharset()
{
    QByteArray c1;
    for (int byte = 0x80; byte < 0xA0; ++byte)
        c1 += char(byte);
    return {
        { 1, "\x81\x8D\x8F\x90\x9D" },
        { 2, c1 },
        { 238, "\x81\x83\x88\x90\x98" },
        { 204, "\x98" },
        { 161, "\x81\x88\x8A\x8C\x8D\x8E\x8F\x90\x98\x9A\x9C\x9D\x9E\x9F" },
        { 162, "\x81\x8D\x8E\x8F\x90\x9D\x9E" },
        { 177, "\x81\x8A\x8C\x8D\x8E\x8F\x90\x9A\x9C\x9D\x9E\x9F" },
        { 178, "" },
        { 186, "\x81\x83\x88\x8A\x8C\x90\x98\x9A\x9C\x9F" },
        { 163, "\x81\x8A\x8D\x8E\x8F\x90\x9A\x9D\x9E" },
        { 222, "\x81\x82\x83\x84\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F\x90\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F" },
        { 255, "" },
    };
}

QString withoutControls(QStringView text)
{
    QString visible;
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Control)
            visible += c;
    }
    return visible;
}

// `text` in the code page `codePage` as iconv writes it; fails the test where
// a character has no bytes there.
QByteArray encodeAs(const QString& text, const char* codePage)
{
    iconv_t converter = iconv_open(codePage, "UTF-16LE");
    EXPECT_NE(converter, iconv_t(-1)) << codePage;
    if (converter == iconv_t(-1))
        return {};
    QByteArray in(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QByteArray out(text.size() * 8 + 16, '\0');
    char* inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    EXPECT_NE(iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft), size_t(-1)) << codePage;
    iconv_close(converter);
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

QByteArray utf16(const QString& text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
    }
    return bytes;
}

// The page files of two renderings are the same, byte for byte.
void expectSamePages(const Rendered& a, const Rendered& b)
{
    ASSERT_EQ(a.files, b.files);
    for (const QString& file : a.files)
        EXPECT_EQ(test::readBytes(a.work + '/' + file), test::readBytes(b.work + '/' + file)) << file.toStdString();
}

TextPageOptions optionsWithCharset(int charset)
{
    TextPageOptions options = testOptions(true);
    options.font.charset = charset;
    return options;
}

// A text with a heading line, a line of one script several page widths long
// (so every cut falls between two of its characters) and a short last line.
QString scriptSample(const QString& words)
{
    QString longLine;
    while (longLine.size() < 200)
        longLine += words;
    return words + QStringLiteral("\r\n") + longLine + QStringLiteral("\n\n") + words + QStringLiteral(" 123");
}

} // namespace

TEST(TextFont, FontsFollowTheSpec)
{
    FontSpec fontSpec;
    fontSpec.name = QStringLiteral("DejaVu Sans");
    fontSpec.pointSize = 12;
    fontSpec.style = kFontItalic | kFontUnderline | kFontStrikeOut;
    const QFont text = textFont(fontSpec);
    EXPECT_EQ(text.family(), fontSpec.name);
    EXPECT_EQ(text.pixelSize(), 16);
    EXPECT_FALSE(text.bold());
    EXPECT_TRUE(text.italic() && text.underline() && text.strikeOut());

    const QFont heading = headingFont(fontSpec);
    EXPECT_EQ(heading.pixelSize(), 16);
    EXPECT_TRUE(heading.bold());
    EXPECT_FALSE(heading.italic() || heading.underline() || heading.strikeOut());

    fontSpec.style = kFontBold;
    EXPECT_TRUE(textFont(fontSpec).bold());
}

TEST(TextFont, TabsAdvanceToTheNextStopOfEightSpaces)
{
    const QFontMetrics metrics(textFont(testOptions().font));
    const int stop = tabStopDistance(metrics);
    EXPECT_EQ(stop, 8 * metrics.horizontalAdvance(QLatin1Char(' ')));
    EXPECT_EQ(textWidth(metrics, u"\t"), stop);
    EXPECT_EQ(textWidth(metrics, u"\t\t"), 2 * stop);
    EXPECT_EQ(textWidth(metrics, u"a\tb"), stop + textWidth(metrics, u"b"));
    const QString wide(40, 'm'); // wider than one stop
    ASSERT_GT(textWidth(metrics, wide), stop);
    EXPECT_EQ(
        textWidth(metrics, wide + u"\tb"_s), (textWidth(metrics, wide) / stop + 1) * stop + textWidth(metrics, u"b"));
}

TEST(TextFont, FacesThisSystemLacksGetADocumentedStandIn)
{
    for (const char* face : { "Liberation Sans", "Liberation Serif", "Liberation Mono", "Liberation Sans Narrow",
             "DejaVu Sans", "DejaVu Serif" })
        ASSERT_TRUE(QFontDatabase::families().contains(QLatin1String(face))) << face << " is not installed";
    ASSERT_FALSE(QFontDatabase::families().contains(QStringLiteral("MS Sans Serif")));

    const struct {
        const char* name;
        const char* face;
    } cases[] = {
        { "MS Sans Serif", "Liberation Sans" }, // the default face
        { "ms sans serif", "Liberation Sans" },
        { "Microsoft Sans Serif", "Liberation Sans" },
        { "Arial", "Liberation Sans" },
        { "Helvetica", "Liberation Sans" },
        { "Arial Narrow", "Liberation Sans Narrow" },
        { "MS Serif", "Liberation Serif" },
        { "Times New Roman", "Liberation Serif" },
        { "Times", "Liberation Serif" },
        { "Courier New", "Liberation Mono" },
        { "Courier", "Liberation Mono" },
        { "Lucida Console", "Liberation Mono" },
        { "No Such Face", "Liberation Sans" }, // not in the table
        { "", "Liberation Sans" },
        { "DejaVu Serif", "DejaVu Serif" }, // installed faces are taken as they are
        { "dejavu sans mono", "dejavu sans mono" },
    };
    for (const auto& c : cases) {
        FontSpec font;
        font.name = QString::fromLatin1(c.name);
        EXPECT_EQ(textFace(font.name), QString::fromLatin1(c.face)) << c.name;
        EXPECT_EQ(QFontInfo(textFont(font)).family().toLower(), QString::fromLatin1(c.face).toLower()) << c.name;
        EXPECT_EQ(QFontInfo(headingFont(font)).family().toLower(), QString::fromLatin1(c.face).toLower()) << c.name;
    }
}

TEST(TextFont, SizesArePointsOrANegativePixelHeight)
{
    const struct {
        int size;
        int pixels;
    } cases[] = {
        { 8, 11 },
        { 12, 16 },
        { 1, 1 },
        { 0, 11 }, // the default 8 points
        { -8, 8 },
        { -1, 1 },
        { -13, 13 },
        { 1500, 2000 },
        { 1501, 2000 },
        { -2001, 2000 },
        { std::numeric_limits<int>::max(), 2000 },
        { std::numeric_limits<int>::min(), 2000 },
    };
    for (const auto& c : cases) {
        FontSpec fontSpec;
        fontSpec.pointSize = c.size;
        EXPECT_EQ(textFont(fontSpec).pixelSize(), c.pixels) << c.size;
        EXPECT_EQ(headingFont(fontSpec).pixelSize(), c.pixels) << c.size;
    }
}

TEST(TextFont, EveryControlCharacterIsMeasuredAsTheFontsMissingGlyph)
{
    const QFontMetrics metrics(textFont(testOptions().font));
    const QString tail(200, 'm');
    const QString standIn = QStringLiteral("ab\x01") + QStringLiteral("cd") + tail;
    const int withoutControl = textWidth(metrics, QStringLiteral("abcd") + tail);
    ASSERT_GT(textWidth(metrics, standIn), withoutControl);
    for (char16_t c = 0; c < 0xA0; ++c) {
        if (c == 0x20)
            c = 0x7F;
        if (c == u'\t')
            continue; // blank up to the next tab stop
        const QString withControl = QStringLiteral("ab") + QChar(c) + QStringLiteral("cd") + tail;
        EXPECT_EQ(textWidth(metrics, withControl), textWidth(metrics, standIn)) << "U+" << std::hex << int(c);
        EXPECT_EQ(drawableText(withControl), standIn) << "U+" << std::hex << int(c);
    }
}

TEST(TextFont, CutsFallWhereTheMeasuredWidthRunsOut)
{
    const QFontMetrics metrics(textFont(testOptions().font));
    const TextWidth width = [&metrics](QStringView text) { return textWidth(metrics, text); };

    // Strings of exactly 478 and 479 measured pixels from two letters.
    QString exact;
    QString oneOver;
    for (int wide = 0; wide < 80 && (exact.isEmpty() || oneOver.isEmpty()); ++wide) {
        for (int narrow = 0; narrow < 300; ++narrow) {
            const QString candidate = QString(wide, 'W') + QString(narrow, 'i');
            const int measured = width(candidate);
            if (measured == kTextMaxWidth && exact.isEmpty())
                exact = candidate;
            if (measured == kTextMaxWidth + 1 && oneOver.isEmpty())
                oneOver = candidate;
            if (measured > kTextMaxWidth + 1)
                break;
        }
    }
    ASSERT_FALSE(exact.isEmpty());
    ASSERT_FALSE(oneOver.isEmpty());
    EXPECT_EQ(fittingLength(exact, width), exact.size());
    const qsizetype cut = fittingLength(oneOver, width);
    EXPECT_LT(cut, oneOver.size());
    EXPECT_LE(width(QStringView(oneOver).first(cut)), kTextMaxWidth);
    EXPECT_GT(width(QStringView(oneOver).first(cut + 1)), kTextMaxWidth);

    // Kerned pairs, accents, code-page letters: every cut matches the literal rule.
    const QByteArray samples[] = {
        "AVAVAVAV To Ta Wa Yo LT fi fl ffi -- The quick brown fox jumps over the lazy dog again and again, "
        "AVAVAVAV To Ta Wa Yo LT fi fl ffi -- The quick brown fox jumps over the lazy dog again and again.",
        QByteArray(200, '\xE9') + "\t\t\tTabs\tand\tcontrol\x01\x02\x7F codes \xA7\xA7\xA7 end",
        "\xEF\xBB\xBF" + QByteArray(150, ' ') + QByteArray(100, 'l') + QByteArray(90, 'm'),
    };
    for (const int charset : { 1, 204, 161 }) {
        for (const QByteArray& sample : samples) {
            const QString line = decodeCodePage(sample, codePageTable(charset));
            QStringView rest(line);
            while (!rest.isEmpty()) {
                qsizetype literal = rest.size();
                while (literal > 0 && width(rest.first(literal)) > kTextMaxWidth)
                    --literal;
                ASSERT_EQ(fittingLength(rest, width), std::max<qsizetype>(literal, 1)) << charset;
                rest = rest.sliced(std::max<qsizetype>(literal, 1));
            }
        }
    }
}

TEST(TextPages, PageCountsFollowLinesPerPage)
{
    const int h = lineHeight(testOptions().font);
    const int perPage = (248 - 1) / h;
    const struct {
        const char* name;
        int lines;
        bool heading;
        int pages;
        bool lastBlank;
    } cases[] = {
        { "a page filled exactly leaves a blank page", perPage, false, 2, true },
        { "one line short of full", perPage - 1, false, 1, false },
        { "filled below the heading", perPage - 1, true, 2, true },
        { "one short below the heading", perPage - 2, true, 1, false },
        { "three pages", 2 * perPage + 1, false, 3, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rendered = render(numberedLines(c.lines), testOptions(c.heading));
        ASSERT_EQ(rendered->files.size(), c.pages);
        EXPECT_EQ(rendered->pageNo, c.pages);
        for (int i = 0; i < c.pages; ++i) {
            const QImage page = rendered->page(i);
            EXPECT_EQ(page.size(), QSize(480, 248));
            EXPECT_EQ(isBlank(page), c.lastBlank && i == c.pages - 1) << "page " << i;
        }
    }
}

TEST(TextPages, FinalLineEndChangesNothing)
{
    const auto with = render(numberedLines(25, "\n"), testOptions(true));
    QByteArray without = numberedLines(25, "\n");
    without.chop(1);
    const auto withoutEnd = render(without, testOptions(true));
    ASSERT_EQ(with->files, withoutEnd->files);
    for (const QString& file : with->files)
        EXPECT_EQ(test::readBytes(with->work + '/' + file), test::readBytes(withoutEnd->work + '/' + file));
}

TEST(TextPages, NumberingContinuesAcrossFilesAndPastFourDigits)
{
    TempDir dir;
    const QString work = dir.file(QStringLiteral("work"));
    QDir().mkpath(work);
    writeBytes(dir.file(QStringLiteral("a.txt")), numberedLines(30));
    writeBytes(dir.file(QStringLiteral("b.txt")), "short");
    int pageNo = 3;
    Text2Pictures(dir.file(QStringLiteral("a.txt")), work, pageNo, testOptions(true), 6);
    EXPECT_EQ(pageFiles(work), (QStringList { "0003.png", "0004.png" }));
    EXPECT_EQ(pageNo, 5);
    Text2Pictures(dir.file(QStringLiteral("b.txt")), work, pageNo, testOptions(true), 6);
    EXPECT_EQ(pageFiles(work), (QStringList { "0003.png", "0004.png", "0005.png" }));
    EXPECT_EQ(pageNo, 6);
    EXPECT_TRUE(bandHasInk(readPage(work + "/0005.png"), 1, 1 + lineHeight(testOptions().font)));

    const auto late = render(numberedLines(30), testOptions(), QStringLiteral("late.txt"), 9999);
    EXPECT_EQ(late->files, (QStringList { "10000.png", "9999.png" }));
    EXPECT_EQ(late->pageNo, 10001);
}

TEST(TextPages, EmptyFileGivesOnePage)
{
    const auto plain = render("", testOptions(false));
    ASSERT_EQ(plain->files, QStringList { "0000.png" });
    EXPECT_TRUE(isBlank(plain->page(0)));

    const auto headed = render(QByteArray("\0after the NUL", 14), testOptions(true));
    ASSERT_EQ(headed->files, QStringList { "0000.png" });
    const QImage page = headed->page(0);
    const int headingHeight = QFontMetrics(headingFont(testOptions().font)).height();
    EXPECT_TRUE(bandHasInk(page, 1, 1 + headingHeight));
    EXPECT_FALSE(bandHasInk(page, 1 + headingHeight, page.height()));
}

TEST(TextPages, InkStaysInTheCellsOfDrawnLines)
{
    const int h = lineHeight(testOptions().font);
    // Lines: text, three empty, text cut into two fragments, text.
    const QFontMetrics metrics(textFont(testOptions().font));
    const auto width = [&metrics](QStringView text) { return textWidth(metrics, text); };
    const int perFragment = int(fittingLength(QString(500, 'm'), width));
    const QByteArray text = "Hello \xA7 world\r\n\n\n\n" + QByteArray(perFragment + 5, 'm') + "\rlast";
    const auto rendered = render(text, testOptions(false));
    ASSERT_EQ(rendered->files.size(), 1);
    const QImage page = rendered->page(0);
    const bool inked[] = { true, false, false, false, true, true, true };
    for (int line = 0; line < int(std::size(inked)); ++line)
        EXPECT_EQ(bandHasInk(page, 1 + line * h, 1 + (line + 1) * h), inked[line]) << "line " << line;
    EXPECT_FALSE(bandHasInk(page, 1 + int(std::size(inked)) * h, page.height()));
    EXPECT_FALSE(rowHasInk(page, 0));

    bool inkColourSeen = false;
    for (int y = 0; y < page.height(); ++y) {
        EXPECT_EQ(page.pixel(0, y), kBackground.rgb()) << y;
        EXPECT_EQ(page.pixel(479, y), kBackground.rgb()) << y;
        for (int x = 0; x < page.width(); ++x)
            inkColourSeen |= page.pixel(x, y) == kInk.rgb();
    }
    EXPECT_TRUE(inkColourSeen);
}

// A tab is blank up to the next stop (eight space widths from the line's
// start), never a box: the columns from the text before it to the stop hold
// no ink, the letter after it starts at the stop.
TEST(TextPages, TabsAreBlankUpToTheNextStop)
{
    const TextPageOptions options = testOptions(false);
    const QFontMetrics metrics(textFont(options.font));
    const int stop = tabStopDistance(metrics);
    const int h = lineHeight(options.font);
    const QString wide(40, 'm');
    const struct {
        const char* name;
        QString before; // the text before the last tab
        int stops; // the stop the letter after it starts at
    } cases[] = {
        { "tab first", "", 1 },
        { "after a word", "ab", 1 },
        { "two tabs", "\t", 2 },
        { "past the first stop", wide, textWidth(metrics, wide) / stop + 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString line = c.before + u"\tH"_s;
        ASSERT_EQ(textWidth(metrics, line), c.stops * stop + textWidth(metrics, u"H"));
        const QImage page = render(line.toUtf8(), optionsWithCharset(kUtf8Charset))->page(0);
        const auto columnHasInk = [&](int x) {
            for (int y = 1 + h; y < 1 + 2 * h; ++y) { // below the heading
                if (page.pixel(x, y) != kBackground.rgb())
                    return true;
            }
            return false;
        };
        int firstInk = -1;
        for (int x = kTextLeft + textWidth(metrics, c.before) + 1; x < page.width() && firstInk < 0; ++x) {
            if (columnHasInk(x))
                firstInk = x;
        }
        EXPECT_GE(firstInk, kTextLeft + c.stops * stop);
        EXPECT_LE(firstInk, kTextLeft + c.stops * stop + 3); // the H's left side bearing
    }
}

TEST(TextPages, HeadingIsBoldClippedAndFromTheNameAlone)
{
    TextPageOptions options = testOptions(true);
    options.font.style = kFontItalic | kFontUnderline;
    const int h = lineHeight(options.font);

    const auto longName = render("text", options, QString(80, 'W') + ".notes.txt");
    ASSERT_EQ(longName->files.size(), 1);
    const QImage page = longName->page(0);
    bool reachesRightEdge = false;
    for (int y = 1; y < 1 + h; ++y)
        reachesRightEdge |= page.pixel(479, y) != kBackground.rgb();
    EXPECT_TRUE(reachesRightEdge);
    EXPECT_TRUE(bandHasInk(page, 1 + h, 1 + 2 * h));
    EXPECT_FALSE(bandHasInk(page, 1 + 2 * h + 2, page.height()));

    const auto noName = render("text", options, QStringLiteral(".txt"));
    const QImage bare = noName->page(0);
    EXPECT_FALSE(bandHasInk(bare, 0, 1 + h));
    EXPECT_TRUE(bandHasInk(bare, 1 + h, 1 + 2 * h));
}

TEST(TextPages, CharacterWiderThanThePageStandsAlone)
{
    TextPageOptions options = testOptions(false);
    options.pageHeight = 480;
    options.font.pointSize = 500;
    options.font.charset = kUtf8Charset;
    FontSpec fitted = options.font;
    fitted.pointSize = fittedFontSize(options.font, options.pageHeight);
    const QFontMetrics metrics(textFont(fitted));
    const QString wide = QStringLiteral("\u2E3B"); // THREE-EM DASH
    ASSERT_GT(textWidth(metrics, wide), kTextMaxWidth);

    const auto rendered = render((wide + wide).toUtf8(), options);
    EXPECT_EQ(rendered->files.size(), 3); // one page per character, then the final write
}

// A font too large for a line of the page is drawn at the largest size whose
// line fits: a huge size from config.dat makes pages of whole lines, not one
// per character.
TEST(TextPages, FontSizesTooLargeForThePageAreFitted)
{
    const struct {
        int size;
        int pageHeight;
    } cases[] = {
        { std::numeric_limits<int>::max(), 248 },
        { std::numeric_limits<int>::min(), 248 },
        { 500, 100 },
        { -400, 480 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " on " << c.pageHeight);
        FontSpec font = testOptions().font;
        font.pointSize = c.size;
        const int fitted = fittedFontSize(font, c.pageHeight);
        EXPECT_EQ(fitted < 0, c.size < 0);
        FontSpec used = font;
        used.pointSize = fitted;
        EXPECT_LE(lineHeight(used), c.pageHeight - 1);
        EXPECT_GT(lineHeight(used), (c.pageHeight - 1) * 9 / 10); // near the largest that fits
        EXPECT_TRUE(fontSizeNote(c.size, fitted, c.pageHeight).contains(QString::number(c.pageHeight)));

        TextPageOptions options = testOptions(false);
        options.pageHeight = c.pageHeight;
        options.font.pointSize = c.size;
        TextPageOptions fittedOptions = options;
        fittedOptions.font.pointSize = fitted;
        const QByteArray text = "ab\ncd";
        expectSamePages(*render(text, options), *render(text, fittedOptions));
    }
    FontSpec small = testOptions().font;
    for (const int size : { 8, -13, 150 }) {
        small.pointSize = size;
        EXPECT_EQ(fittedFontSize(small, 248), size);
    }
}

TEST(TextPages, ControlBytesOfEveryCharsetAreCutWithoutLoss)
{
    const QFontMetrics metrics(textFont(testOptions().font));
    const TextWidth width = [&metrics](QStringView text) { return textWidth(metrics, text); };
    QByteArray c0;
    for (int byte = 1; byte < 0x20; ++byte) {
        if (byte != '\r' && byte != '\n')
            c0 += char(byte);
    }
    c0 += '\x7F';
    for (const UndefinedBytes& c : undefinedBytesOfEveryCharset()) {
        SCOPED_TRACE(c.charset);
        const CodePageTable& table = codePageTable(c.charset);
        QByteArray undefined;
        for (int byte = 0x80; byte < 0x100; ++byte) {
            if (QChar::category(table[byte]) == QChar::Other_Control)
                undefined += char(byte);
        }
        ASSERT_EQ(undefined, c.bytes);

        // Each control byte between words, in one line several page widths long.
        QByteArray bytes;
        for (const char control : c0 + c.bytes)
            bytes += QByteArray("word") + control + "mm ";
        const QString line = decodeCodePage(bytes, table);
        std::vector<QString> fragments;
        layoutTextPages({ line }, { 480, 13, false }, width, [&](const LaidOutPage& page) {
            for (const PlacedFragment& fragment : page.fragments)
                fragments.push_back(fragment.text.toString());
        });
        ASSERT_GT(fragments.size(), 2);
        QString joined;
        for (const QString& fragment : fragments) {
            joined += fragment;
            const QString visible = withoutControls(fragment);
            // What is drawn fits, controls taking room of their own.
            EXPECT_LE(width(fragment), kTextMaxWidth);
            EXPECT_LE(width(visible), kTextMaxWidth) << fragment.toStdString();
            if (visible.size() < fragment.size()) {
                EXPECT_GT(width(fragment), width(visible)) << fragment.toStdString();
            }
        }
        EXPECT_EQ(joined, line);
    }
}

TEST(TextPages, AStringTerminatorInALongLineIsDrawnLikeAnyControl)
{
    TextPageOptions options = testOptions(false);
    options.font.charset = 161; // 0x9C decodes to U+009C
    const int h = lineHeight(options.font);
    const QByteArray text = QByteArray(20, 'm') + "\x9C" + QByteArray(300, 'm') + "\nend";
    const QFontMetrics metrics(textFont(options.font));
    const auto width = [&metrics](QStringView text) { return textWidth(metrics, text); };
    const QString first = decodeCodePage(text.left(321), codePageTable(161));
    int fragments = 0;
    for (QStringView rest(first); !rest.isEmpty(); rest = rest.sliced(fittingLength(rest, width)))
        ++fragments;
    ASSERT_GE(fragments, 3);

    const auto rendered = render(text, options);
    ASSERT_EQ(rendered->files.size(), 1);
    const QImage page = rendered->page(0);
    for (int line = 0; line <= fragments; ++line)
        EXPECT_TRUE(bandHasInk(page, 1 + line * h, 1 + (line + 1) * h)) << "line " << line;
    EXPECT_FALSE(bandHasInk(page, 1 + (fragments + 1) * h, page.height()));
    for (int y = 0; y < page.height(); ++y)
        EXPECT_EQ(page.pixel(479, y), kBackground.rgb()) << y;

    QByteArray otherControl = text;
    otherControl[20] = '\x01';
    const auto same = render(otherControl, options);
    ASSERT_EQ(same->files, rendered->files);
    EXPECT_EQ(test::readBytes(same->work + "/0000.png"), test::readBytes(rendered->work + "/0000.png"));
}

TEST(TextPages, UnreadableSourceWritesNothing)
{
    TempDir dir;
    const QString work = dir.file(QStringLiteral("work"));
    QDir().mkpath(work);
    for (const QString& source : { dir.file(QStringLiteral("missing.txt")), work }) {
        int pageNo = 7;
        try {
            Text2Pictures(source, work, pageNo, testOptions(), 6);
            ADD_FAILURE() << "no error for " << source.toStdString();
        } catch (const Error& error) {
            EXPECT_TRUE(error.message().startsWith("Datei " + source + " kann nicht geöffnet werden."))
                << error.message().toStdString();
        }
        EXPECT_EQ(pageNo, 7);
        EXPECT_TRUE(pageFiles(work).isEmpty());
    }
}

TEST(TextPages, MissingWorkFolderIsAnError)
{
    TempDir dir;
    writeBytes(dir.file(QStringLiteral("a.txt")), "text");
    int pageNo = 0;
    EXPECT_THROW(
        Text2Pictures(dir.file(QStringLiteral("a.txt")), dir.file(QStringLiteral("nowhere")), pageNo, testOptions(), 6),
        Error);
}

TEST(TextPages, WorkerThreadsRenderTheSamePages)
{
    const QByteArray texts[] = { numberedLines(40), QByteArray(3000, '\xE9') + "\n\xA7" };
    const int charsets[] = { 204, 177 };
    std::vector<std::unique_ptr<Rendered>> sequential;
    for (int i = 0; i < 2; ++i) {
        TextPageOptions options = testOptions(true);
        options.font.charset = charsets[i];
        sequential.push_back(render(texts[i], options));
    }
    std::unique_ptr<Rendered> parallel[2];
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            TextPageOptions options = testOptions(true);
            options.font.charset = charsets[i];
            parallel[i] = render(texts[i], options);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(parallel[i]->files, sequential[i]->files);
        for (const QString& file : sequential[i]->files)
            EXPECT_EQ(
                test::readBytes(parallel[i]->work + '/' + file), test::readBytes(sequential[i]->work + '/' + file));
    }
}

// The file is read in blocks and pages are encoded on worker threads; the
// pages are those of the whole file read at once and encoded one by one,
// wherever a block ends: inside a line, between CR and LF, inside a
// character of several bytes.
TEST(TextPages, BlocksAndEncoderThreadsGiveThePagesOfTheWholeFile)
{
    QByteArray mixed;
    for (int i = 0; i < 60; ++i)
        mixed += "Zeile " + QByteArray::number(i) + (i % 3 ? "\r\n" : (i % 2 ? "\r" : "\n\r")) + QByteArray(i % 7, 'w');
    const QString japanese = scriptSample(QStringLiteral("日本語のテキストです、ｶﾀｶﾅも。"));
    const QString supplementary = scriptSample(QStringLiteral("\U0002000B\U00020B9F\U0002A6B2x"));
    const struct {
        const char* name;
        int charset;
        QByteArray bytes;
    } cases[] = {
        { "CP1252 with CR, LF, CR LF and LF CR", 1, mixed },
        { "UTF-8 with byte-order mark", kUtf8Charset, "\xEF\xBB\xBF" + japanese.toUtf8() + "\r\n" + mixed },
        { "Shift-JIS", 128, encodeAs(japanese, "CP932") + "\r\n" + mixed },
        { "UTF-16 LE outside the BMP", kUtf8Charset,
            utf16(supplementary + u"\r\n"_s + QString::fromLatin1(mixed), false) },
        { "NUL ends the text", 1, mixed.left(300) + QByteArray(1, '\0') + mixed },
        // Laid out while it is read, in pieces that end wherever the blocks do.
        { "one long line with tabs and marks", kUtf8Charset,
            QByteArray("W\tab\te\xCC\x81\xCC\x82 ").repeated(1200) + "\r\nlast" },
    };
    const auto renderWith = [](const QByteArray& bytes, int charset, const TextPageWork& how) {
        auto result = std::make_unique<Rendered>();
        result->work = result->dir.file(QStringLiteral("work"));
        QDir().mkpath(result->work);
        const QString source = result->dir.file(QStringLiteral("notes.txt"));
        writeBytes(source, bytes);
        result->pageNo = 3;
        TextPageOptions options = optionsWithCharset(charset);
        options.pageHeight = 120;
        Text2Pictures(source, result->work, result->pageNo, options, 6, {}, {}, how);
        result->files = pageFiles(result->work);
        return result;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto whole = renderWith(c.bytes, c.charset, { 1, qsizetype(1) << 20 });
        ASSERT_GE(whole->files.size(), 3);
        EXPECT_EQ(whole->pageNo, 3 + whole->files.size());
        for (const TextPageWork how : { TextPageWork { 1, 1 }, TextPageWork { 1, 3 }, TextPageWork { 3, 2 },
                 TextPageWork { 2, 7 }, TextPageWork { 0, 64 } }) {
            SCOPED_TRACE(testing::Message() << how.threads << " threads, blocks of " << how.blockBytes);
            const auto blocks = renderWith(c.bytes, c.charset, how);
            EXPECT_EQ(blocks->pageNo, whole->pageNo);
            expectSamePages(*blocks, *whole);
        }
    }
}

// Progress is heard after every page, in order, rising to the end of the
// file; cancelling keeps the pages drawn before; a page that cannot be
// written stops the text with the write error, the pages before it written
// and `pageNo` one past the failed page.
TEST(TextPages, ProgressCancellingAndWriteFailuresFollowPageOrder)
{
    TempDir dir;
    const QString source = dir.file(QStringLiteral("a.txt"));
    writeBytes(source, numberedLines(400));
    const QString work = dir.file(QStringLiteral("work"));
    QDir().mkpath(work);
    for (const int threads : { 1, 3 }) {
        SCOPED_TRACE(threads);
        QDir(work).removeRecursively();
        QDir().mkpath(work);
        std::vector<double> heard;
        int pageNo = 0;
        Text2Pictures(
            source, work, pageNo, testOptions(), 6, {}, [&](double f) { heard.push_back(f); }, { threads, 256 });
        ASSERT_EQ(int(heard.size()), pageNo);
        ASSERT_GE(pageNo, 10);
        EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
        EXPECT_GT(heard.front(), 0.0);
        // Lines of one length: halfway through the pages, halfway through the file.
        EXPECT_NEAR(heard[heard.size() / 2], 0.5, 0.1);
        EXPECT_GT(heard.back(), 0.99);
        EXPECT_LE(heard.back(), 1.0);

        // Cancelled before the sixth page: the five before it are written.
        QDir(work).removeRecursively();
        QDir().mkpath(work);
        int asked = 0;
        pageNo = 0;
        EXPECT_THROW(
            Text2Pictures(source, work, pageNo, testOptions(), 6, [&] { return ++asked > 5; }, {}, { threads, 256 }),
            Error);
        EXPECT_EQ(asked, 6);
        EXPECT_EQ(pageNo, 5);
        EXPECT_EQ(pageFiles(work).size(), 5);

        // A folder where page 0005.png should go makes its write fail.
        QDir(work).removeRecursively();
        QDir().mkpath(work + "/0005.png");
        pageNo = 0;
        EXPECT_THROW(Text2Pictures(source, work, pageNo, testOptions(), 6, {}, {}, { threads, 256 }), Error);
        EXPECT_EQ(pageNo, 6);
        EXPECT_EQ(pageFiles(work), QStringList({ "0000.png", "0001.png", "0002.png", "0003.png", "0004.png" }));
    }
}

TEST(TextFont, FacesWithoutCjkGlyphsFallBackToAFaceThatHasThem)
{
    for (const char* face : { "MS Sans Serif", "DejaVu Sans", "Liberation Mono" }) {
        FontSpec fontSpec;
        fontSpec.name = QString::fromLatin1(face);
        const QFont font = textFont(fontSpec);
        const QString text = QStringLiteral("日本語のテキスト 한국어 中文 繁體中文 ｱｲｳ");
        ASSERT_FALSE(QRawFont::fromFont(font).supportsCharacter(text.front())) << face;
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        bool cjkFace = false;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QString family = run.rawFont().familyName();
            cjkFace |= family.contains(QStringLiteral("CJK"));
            for (const quint32 index : run.glyphIndexes()) {
                EXPECT_NE(index, 0u) << face << " via " << family.toStdString();
                ++glyphs;
            }
        }
        EXPECT_EQ(glyphs, text.size()) << face;
        EXPECT_TRUE(cjkFace) << face;
    }
}

TEST(TextPages, DoubleByteAndUtf16TextGivesThePagesOfTheSameTextInUtf8)
{
    const QString japanese = scriptSample(QStringLiteral("日本語のテキストです、ｶﾀｶﾅも。"));
    const QString korean = scriptSample(QStringLiteral("한국어 텍스트입니다. "));
    const QString simplified = scriptSample(QStringLiteral("简体中文的文本。"));
    const QString traditional = scriptSample(QStringLiteral("繁體中文的文字。"));
    // Outside the BMP: the cut must not part a surrogate pair.
    const QString supplementary = scriptSample(QStringLiteral("\U0002000B\U00020B9F\U0002A6B2x"));
    const struct {
        const char* name;
        QString text;
        int charset;
        QByteArray bytes;
    } cases[] = {
        { "Shift-JIS", japanese, 128, encodeAs(japanese, "CP932") },
        { "Hangul", korean, 129, encodeAs(korean, "CP949") },
        { "GB2312", simplified, 134, encodeAs(simplified, "CP936") },
        { "Big5", traditional, 136, encodeAs(traditional, "CP950") },
        { "UTF-8 with byte-order mark", japanese, kUtf8Charset, "\xEF\xBB\xBF" + japanese.toUtf8() },
        { "UTF-16 LE", japanese, kUtf8Charset, utf16(japanese, false) },
        { "UTF-16 BE", korean, kUtf8Charset, utf16(korean, true) },
        { "UTF-16 LE outside the BMP", supplementary, kUtf8Charset, utf16(supplementary, false) },
    };
    const QFontMetrics metrics(textFont(testOptions().font));
    const TextWidth width = [&metrics](QStringView text) { return textWidth(metrics, text); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        ASSERT_NE(c.bytes, c.text.toUtf8());
        const auto utf8 = render(c.text.toUtf8(), optionsWithCharset(kUtf8Charset));
        const auto encoded = render(c.bytes, optionsWithCharset(c.charset));
        expectSamePages(*encoded, *utf8);
        ASSERT_FALSE(isBlank(utf8->page(0)));

        // The long line is cut several times, each cut between two whole
        // characters.
        const QString longLine = c.text.split(QStringLiteral("\n")).at(1);
        int cuts = 0;
        for (QStringView rest(longLine); !rest.isEmpty(); ++cuts) {
            const qsizetype length = fittingLength(rest, width);
            EXPECT_FALSE(rest[length - 1].isHighSurrogate());
            rest = rest.sliced(length);
        }
        EXPECT_GE(cuts, 3);

        // The bytes read in another character set, chosen explicitly, give other pages.
        TextPageOptions western = optionsWithCharset(1);
        western.charsetChosen = true;
        const auto misread = render(c.bytes, western);
        EXPECT_NE(test::readBytes(misread->work + "/0000.png"), test::readBytes(utf8->work + "/0000.png"));
    }
}

TEST(TextPages, InvalidSequencesShowTheReplacementCharacterAndKeepTheRest)
{
    const QString fffd(QChar::ReplacementCharacter);
    const struct {
        const char* name;
        int charset;
        QByteArray bytes;
        QString text;
    } cases[] = {
        { "Shift-JIS lead byte before a line end", 128, "\x93\xFA\x96\x7B\x81\r\nrest\r\n\x8C\xEA",
            u"日本"_s + fffd + u"\r\nrest\r\n語"_s },
        { "Big5 lead byte before a space", 136, "\xA4\xA4\xA4 \xA4\xE5", u"中"_s + fffd + u" 文"_s },
        { "Hangul lead byte at the end", 129, "\xC7\xD1\nx\xC7", u"한\nx"_s + fffd },
        { "invalid UTF-8", kUtf8Charset, "abc\xFF\xFE\xE6\x97\ndef\nxyz", // one U+FFFD per byte
            u"abc"_s + QString(4, QChar::ReplacementCharacter) + u"\ndef\nxyz"_s },
        { "UTF-16 lone surrogate", kUtf8Charset,
            QByteArray("\xFF\xFE"
                       "a\0\x00\xD8\n\0b\0",
                10),
            u"a"_s + fffd + u"\nb"_s },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeText(c.bytes, c.charset), c.text);
        expectSamePages(*render(c.bytes, optionsWithCharset(c.charset)),
            *render(c.text.toUtf8(), optionsWithCharset(kUtf8Charset)));
    }
}
