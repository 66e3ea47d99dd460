/*
 * Checks decodeWmf in the same way as the EMF tests: a WmfWriter collects records, plain() or
 * placeable() adds the headers and the EOF record, decode() runs the decoder and the rendered
 * pixels are compared. Unlike EMF, a creation record does not name its slot; the object goes into
 * the lowest free one, so the slot numbers passed to select() and remove() follow from the order
 * of all earlier creations and removals. Inserting a creation into a test therefore shifts the
 * numbers after it. The size comes from the placeable box or, in a plain file, from the window
 * extent.
 */
#include "pictures/Decoder.h"
#include "pictures/dib/Dib.h"
#include "tests/support/DamagedFiles.h"
#include "tests/support/TestFiles.h"

#include <QByteArray>
#include <QImage>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>

using namespace quorvel;

namespace {

// Little-endian, with anything above 16 bits dropped. The anonymous namespace keeps this apart
// from the helper of the same name in the EMF tests.
void putU16(QByteArray& out, std::uint32_t value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

// Low word first: 0x9AC6CDD7 goes out as D7 CD C6 9A.
void putU32(QByteArray& out, std::uint32_t value)
{
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

// Builds WMF files record by record; parameters are 16-bit words in file order.
class WmfWriter {
public:
    // Each int is cut to 16 bits, so -40 is stored as 0xFFD8, and values up to 65535 can be given
    // without a cast.
    void record(std::uint16_t function, std::initializer_list<int> words)
    {
        QByteArray params;
        for (int word : words)
            putU16(params, std::uint16_t(word));
        raw(function, params);
    }
    // The size field counts 16-bit words, including three for the size and function themselves: a
    // rectangle with 4 parameters has size 7. Nothing is padded here, so params must have an even
    // length, or the next record would start one byte off from where the size says.
    void raw(std::uint16_t function, const QByteArray& params)
    {
        putU32(records_, std::uint32_t(3 + params.size() / 2));
        putU16(records_, function);
        records_.append(params);
    }
    // The zero is the y part of the width, which pens do not use. The colour is split low word
    // first: kBlue becomes 0x0000, 0x00FF.
    void createPen(int style, int width, std::uint32_t color)
    {
        record(0x02FA, { style, width, 0, int(color & 0xFFFF), int(color >> 16) });
    }
    void createBrush(int style, std::uint32_t color, int hatch = 0)
    {
        record(0x02FC, { style, int(color & 0xFFFF), int(color >> 16), hatch });
    }
    void select(int slot) { record(0x012D, { slot }); }
    // Frees the slot, so a later creation can take it again.
    void remove(int slot) { record(0x01F0, { slot }); }
    // WMF stores most parameters in the reverse of the GDI call order, hence bottom first and left
    // last.
    void rectangle(int left, int top, int right, int bottom) { record(0x041B, { bottom, right, top, left }); }
    void ellipse(int left, int top, int right, int bottom) { record(0x0418, { bottom, right, top, left }); }
    // Writes origin and extent as two records, y before x in both. A negative height makes y grow
    // upwards.
    void window(int x, int y, int width, int height)
    {
        record(0x020B, { y, x });
        record(0x020C, { height, width });
    }

    QByteArray plain(int objects = 8) const
    {
        QByteArray out;
        putU16(out, 1); // memory metafile
        putU16(out, 9);
        putU16(out, 0x0300);
        // The file size in words: 9 for this header, then the records, with 6 bytes added for the
        // EOF record written below.
        putU32(out, std::uint32_t(9 + (records_.size() + 6) / 2));
        // The number of object slots. Tests lower it to make the table overflow.
        putU16(out, std::uint16_t(objects));
        putU32(out, 64);
        putU16(out, 0);
        out.append(records_);
        // The EOF record is the shortest one possible: three words and function 0.
        putU32(out, 3); // EOF
        putU16(out, 0);
        return out;
    }

    // Puts a 22-byte header in front of the plain file. The box is in signed 16-bit units and inch
    // tells how many make an inch, so the width in pixels is (right - left) * 96 / inch.
    QByteArray placeable(int left, int top, int right, int bottom, int inch, int objects = 8) const
    {
        QByteArray out;
        putU32(out, 0x9AC6CDD7);
        putU16(out, 0);
        for (int value : { left, top, right, bottom, inch })
            putU16(out, std::uint16_t(value));
        putU32(out, 0);
        putU16(out, 0); // checksum, not checked
        return out + plain(objects);
    }

private:
    QByteArray records_;
};

// Red is in the lowest byte, as in the EMF tests, so these do not match the order used by qRgb.
constexpr std::uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kWhite = 0xFFFFFF, kGreen = 0x00FF00;

DecodeResult decode(const QByteArray& bytes)
{
    DecodeRequest request;
    // A view, not a copy: bytes has to live until decodeWmf returns. Pictures are rendered after
    // temporaries passed here are gone.
    request.bytes = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    return decodeWmf(request);
}

QRgb at(const QImage& image, int x, int y)
{
    return image.pixel(x, y);
}

// A blue-bordered white ellipse over the whole 1 x 0.5 inch box, a red
// rectangle on it from a quarter to three quarters.
QByteArray ellipseAndRectangle()
{
    WmfWriter wmf;
    // 1440 units to the inch make 15 units one pixel at 96 dpi.
    wmf.window(0, 0, 1440, 720);
    // 80 units are about 5.3 pixels, centred on the outline, so roughly 2.7 of them lie inside the
    // box.
    wmf.createPen(0, 80, kBlue); // slot 0
    wmf.createBrush(0, kWhite); // slot 1
    wmf.select(0);
    wmf.select(1);
    wmf.ellipse(0, 0, 1440, 720);
    // Without a null pen the rectangle would get the blue border too, and its edges would no
    // longer sit at the quarter marks.
    wmf.createPen(5, 0, 0); // slot 2: null pen
    wmf.createBrush(0, kRed); // slot 3
    wmf.select(2);
    wmf.select(3);
    // In pixels this is 24 to 72 across and 12 to 36 down.
    wmf.rectangle(360, 180, 1080, 540);
    return wmf.placeable(0, 0, 1440, 720, 1440);
}

TEST(Wmf, PlaceableSizeFollowsBoundingBoxAndUnitsPerInch)
{
    const QByteArray bytes = ellipseAndRectangle();
    test::saveFuzzSeed("wmf", "placeable-ellipse-rect.wmf", bytes);
    const DecodeResult result = decode(bytes);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.picture->size(), QSize(96, 48));

    WmfWriter other;
    other.rectangle(0, 0, 100, 100);
    // 1000 units across at 1000 per inch are 96 pixels, 500 down are 48. The left edge is
    // negative, so the box must be read as signed: as unsigned, -500 would be 65036.
    const DecodeResult result2 = decode(other.placeable(-500, 100, 500, 600, 1000));
    ASSERT_TRUE(result2.ok());
    EXPECT_EQ(result2.picture->size(), QSize(96, 48));
}

TEST(Wmf, RendersVectorsAtAnySize)
{
    const DecodeResult result = decode(ellipseAndRectangle());
    ASSERT_TRUE(result.ok());
    for (int scale : { 1, 4 }) {
        SCOPED_TRACE(scale);
        const QImage image = result.picture->render(QSize(96 * scale, 48 * scale));
        ASSERT_EQ(image.size(), QSize(96 * scale, 48 * scale));
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(at(image, 48 * scale, 24 * scale), qRgb(255, 0, 0));
        EXPECT_EQ(qAlpha(at(image, 0, 0)), 0) << "outside the ellipse stays transparent";
        // Column 1 at scale 1 and column 4 at scale 4 both lie in the inner half of the border,
        // which is 2.7 or 10.7 pixels wide.
        EXPECT_EQ(at(image, scale, 24 * scale), qRgb(0, 0, 255)) << "border on the left";
        // The rectangle's left edge lies exactly on pixel 24 * scale: no blur next to it.
        EXPECT_EQ(at(image, 24 * scale, 20 * scale), qRgb(255, 0, 0));
        EXPECT_EQ(at(image, 24 * scale - 1, 20 * scale), qRgb(255, 255, 255));
    }
    // Stretched to another aspect ratio, the rectangle still covers the middle half.
    const QImage wide = result.picture->render(QSize(200, 20));
    // A quarter of 200 is 50, so column 51 is just inside the rectangle and 48 just outside.
    EXPECT_EQ(at(wide, 51, 10), qRgb(255, 0, 0));
    EXPECT_EQ(at(wide, 48, 10), qRgb(255, 255, 255));
}

TEST(Wmf, PlainFileTakesItsSizeFromTheWindowExtent)
{
    // extent is the window size in units of the mapping mode and pixels the size expected from it.
    // For lometric, 254 units of 0.1 mm are one inch, so 96 pixels; in the text and anisotropic
    // cases one unit counts as one pixel.
    struct Case {
        const char* name;
        int mapMode;
        int extent;
        int pixels;
    };
    const Case cases[] = {
        { "text", 1, 200, 200 },
        { "anisotropic", 8, 200, 200 },
        { "lometric", 2, 254, 96 },
        { "himetric", 3, 2540, 96 },
        { "loenglish", 4, 100, 96 },
        { "twips", 6, 1440, 96 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WmfWriter wmf;
        // Set before the window, so that the extent is read in the units of this mode.
        wmf.record(0x0103, { c.mapMode });
        // The metric and English modes count y upwards: draw below the origin.
        const bool upwards = c.mapMode >= 2 && c.mapMode <= 6;
        wmf.window(0, 0, c.extent, c.extent);
        wmf.createBrush(0, kGreen);
        wmf.select(0);
        wmf.createPen(5, 0, 0);
        wmf.select(1);
        // Covers the upper left quarter in all six cases, which lets the same two probes serve
        // them.
        wmf.rectangle(0, 0, c.extent / 2, upwards ? -c.extent / 2 : c.extent / 2);
        const QByteArray bytes = wmf.plain();
        const DecodeResult result = decode(bytes);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_EQ(result.picture->size(), QSize(c.pixels, c.pixels));
        const QImage image = result.picture->render(QSize(100, 100));
        EXPECT_EQ(at(image, 25, 25), qRgb(0, 255, 0));
        EXPECT_EQ(qAlpha(at(image, 75, 75)), 0);
        test::saveFuzzSeed("wmf", QStringLiteral("plain-%1.wmf").arg(c.name), bytes);
    }
}

TEST(Wmf, AnisotropicViewportMapsTheWindowOntoTheFrame)
{
    // Window 1000 units flipped upwards, viewport in device pixels.
    WmfWriter wmf;
    wmf.record(0x0103, { 8 });
    // Origin y 1000 with height -1000 puts y = 1000 at the top edge and y = 0 at the bottom.
    wmf.window(0, 1000, 1000, -1000);
    // The viewport differs from the window on purpose of the check below: the size expected is the
    // window's 1000 x 1000, and 50 x 50 does not shrink it.
    wmf.record(0x020E, { 50, 50 }); // viewport extent 50 x 50
    wmf.createBrush(0, kRed);
    wmf.select(0);
    wmf.createPen(5, 0, 0);
    wmf.select(1);
    wmf.rectangle(0, 0, 500, 500); // the lower left quarter
    const DecodeResult result = decode(wmf.plain());
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.picture->size(), QSize(1000, 1000));
    const QImage image = result.picture->render(QSize(40, 40));
    // At 40 x 40 the rectangle fills columns 0 to 19 and rows 20 to 39. The next two probes lie
    // above it and to its right.
    EXPECT_EQ(at(image, 10, 30), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(at(image, 10, 10)), 0);
    EXPECT_EQ(qAlpha(at(image, 30, 30)), 0);
}

TEST(Wmf, DrawsTextPolygonsAndArcs)
{
    WmfWriter wmf;
    wmf.window(0, 0, 400, 200);
    wmf.record(0x0102, { 1 }); // transparent background
    wmf.record(0x0209, { 0, 0 }); // black text
    // Font: height -40, weight 700, face "Sans".
    QByteArray font;
    for (int word : { -40, 0, 0, 0, 700 })
        putU16(font, std::uint16_t(word));
    font.append(QByteArray(8, '\0'));
    font.append("Sans");
    // The face name is 32 single-byte characters here, not UTF-16 as in EMF: 4 used, 28 of
    // padding.
    font.append(QByteArray(28, '\0'));
    wmf.raw(0x02FB, font); // slot 0
    wmf.select(0);
    QByteArray text;
    putU16(text, 5);
    // The string is padded to a whole number of words, so "Hello" takes 6 bytes while the count
    // before it stays 5. The position follows the text, which a reader can find only after
    // applying that padding.
    text.append("Hello\0", 6);
    putU16(text, 10); // y
    putU16(text, 10); // x
    wmf.raw(0x0521, text);
    // A green triangle in the right half, through the polygon record.
    wmf.createBrush(0, kGreen); // slot 1
    wmf.select(1);
    // A point count, then x and y pairs in natural order; point lists are not reversed like the
    // other parameters.
    wmf.record(0x0324, { 3, 250, 20, 390, 20, 390, 180 });
    // A pie in the lower left corner: the quarter between 3 and 12 o'clock.
    wmf.createBrush(0, kBlue); // slot 2
    wmf.select(2);
    // Reversed: end ray (50, 0), start ray (200, 150), then the box from (0, 100) to (100, 200).
    // Its centre is (50, 150), so the rays point to 3 and 12 o'clock and the arc runs
    // counterclockwise between them.
    wmf.record(0x081A, { 0, 50, 150, 200, 200, 100, 100, 0 });
    const QByteArray bytes = wmf.plain();
    test::saveFuzzSeed("wmf", "text-polygon-pie.wmf", bytes);
    const DecodeResult result = decode(bytes);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    // Rendered at the size of the window, so pixel coordinates below equal the units used in the
    // records.
    const QImage image = result.picture->render(QSize(400, 200));

    int inked = 0;
    for (int y = 10; y < 60; ++y)
        for (int x = 10; x < 200; ++x)
            inked += qAlpha(at(image, x, y)) > 128 && qRed(at(image, x, y)) < 64;
    EXPECT_GT(inked, 100) << "text drawn below and right of its reference point";
    EXPECT_EQ(qAlpha(at(image, 5, 5)), 0);
    EXPECT_EQ(at(image, 380, 100), qRgb(0, 255, 0));
    EXPECT_EQ(qAlpha(at(image, 260, 170)), 0);
    EXPECT_EQ(at(image, 75, 125), qRgb(0, 0, 255)) << "upper right quarter of the pie";
    EXPECT_EQ(qAlpha(at(image, 25, 175)), 0) << "lower left quarter stays empty";
}

TEST(Wmf, DibRecordDrawsTheBitmapOrIsSkipped)
{
    // A 2 x 2 bottom-up 24-bit DIB: bottom row red, green; top row blue, white.
    QByteArray dib;
    putU32(dib, 40);
    putU32(dib, 2);
    putU32(dib, 2);
    putU16(dib, 1);
    putU16(dib, 24);
    for (int i = 0; i < 6; ++i)
        putU32(dib, 0);
    // A row holds 6 bytes of blue, green, red and is padded to 8, since DIB rows are multiples of
    // four bytes. The length is explicit because of the zero bytes.
    dib.append("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);
    dib.append("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8);

    WmfWriter wmf;
    wmf.window(0, 0, 100, 100);
    QByteArray stretch;
    putU32(stretch, 0x00CC0020); // SRCCOPY
    putU16(stretch, 0); // colour usage
    for (int word : { 2, 2, 0, 0, 100, 100, 0, 0 }) // source h, w, y, x; dest h, w, y, x
        putU16(stretch, std::uint16_t(word));
    // The DIB follows its 22 bytes of parameters directly; there are no offsets as in the EMF
    // record.
    wmf.raw(0x0F43, stretch + dib);
    const QByteArray bytes = wmf.plain();
    test::saveFuzzSeed("wmf", "stretchdib.wmf", bytes);
    const DecodeResult result = decode(bytes);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const QImage image = result.picture->render(QSize(100, 100));

    const auto dibBytes = std::span(reinterpret_cast<const std::uint8_t*>(dib.constData()), std::size_t(dib.size()));
    // The same DIB is tried on its own first, and the result decides which of the two outcomes to
    // expect.
    if (!decodeDib(dibBytes).ok()) {
        // The DIB decoder cannot read it: the record is skipped and nothing drawn.
        EXPECT_EQ(qAlpha(at(image, 25, 25)), 0);
        return;
    }
    // One probe near each corner, away from the seams between the four enlarged pixels. Blue and
    // white on top show that the rows were turned over.
    EXPECT_EQ(at(image, 10, 10), qRgb(0, 0, 255));
    EXPECT_EQ(at(image, 90, 10), qRgb(255, 255, 255));
    EXPECT_EQ(at(image, 10, 90), qRgb(255, 0, 0));
    EXPECT_EQ(at(image, 90, 90), qRgb(0, 255, 0));
}

TEST(Wmf, BrokenFilesFailWithAMessage)
{
    WmfWriter valid;
    valid.window(0, 0, 10, 10);
    const QByteArray good = valid.plain();
    auto withRecord = [&](std::uint32_t words, int extraBytes) {
        // 18 bytes are the whole plain header, so the record made here is the first one. words is
        // what it claims and extraBytes what follows its function number.
        QByteArray bytes = good.left(18);
        putU32(bytes, words);
        putU16(bytes, 0x041B);
        bytes.append(QByteArray(extraBytes, '\0'));
        return bytes;
    };
    QByteArray badVersion = good;
    // The low byte of the version, turning 0x0300 into 0x0305.
    badVersion[4] = 0x05;
    QByteArray badHeaderSize = good;
    // The header size in words, 9 in a valid file.
    badHeaderSize[2] = 10;

    QByteArray manyRecords = good.left(18);
    manyRecords.reserve(18 + 6 * 1'000'002);
    QByteArray saveDc;
    putU32(saveDc, 3);
    putU16(saveDc, 0x001E);
    for (int i = 0; i < 1'000'001; ++i)
        manyRecords.append(saveDc);

    // Has neither a bounding box nor a window extent, so nothing tells how large the picture is.
    WmfWriter sizeless;
    sizeless.rectangle(0, 0, 10, 10);

    // Fonts are dear to draw and cheap to store: 2000 of them in 130 KB pass
    // the work budget.
    WmfWriter fonts;
    fonts.window(0, 0, 10, 10);
    for (int i = 0; i < 2000; ++i) {
        QByteArray font;
        for (int word : { -10 - i, 0, 0, 0, 400, 0, 0, 0, 0 })
            putU16(font, std::uint16_t(word));
        font.append("Sans\0\0", 6);
        fonts.raw(0x02FB, font);
        fonts.select(0);
        // Frees slot 0 so that the next font lands there again. Otherwise the 8 slots would fill
        // up and later fonts would be refused instead of adding work.
        fonts.remove(0);
    }

    // A record needs at least 3 words, so sizes 0 to 2 are refused. Size 7 means 14 bytes where 10
    // are left, and 0xFFFFFFFF words no longer fit 32 bits once doubled to bytes. The huge box is
    // 65535 units at one per inch, over six million pixels wide.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        { "empty", QByteArray(), "truncated" },
        { "truncated-header", good.left(12), "truncated" },
        { "truncated-placeable", valid.placeable(0, 0, 10, 10, 96).left(16), "truncated" },
        { "bad-version", badVersion, "not a Windows metafile" },
        { "bad-header-size", badHeaderSize, "not a Windows metafile" },
        { "record-0-words", withRecord(0, 0), "record of 0 words" },
        { "record-1-word", withRecord(1, 0), "record of 1 words" },
        { "record-2-words", withRecord(2, 0), "record of 2 words" },
        { "record-past-end", withRecord(7, 4), "past the end" },
        { "record-size-overflow", withRecord(0xFFFFFFFF, 4), "past the end" },
        { "too-many-records", manyRecords, "too many records" },
        { "zero-units-per-inch", valid.placeable(0, 0, 10, 10, 0), "0 units per inch" },
        { "empty-bounding-box", valid.placeable(5, 5, 5, 100, 1440), "no pixels" },
        { "huge-bounding-box", valid.placeable(-32768, 0, 32767, 100, 1), "too large" },
        { "no-size", sizeless.plain(), "no size" },
        { "too-complex-fonts", fonts.plain(), "too complex to draw" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodeResult result = decode(c.bytes);
        EXPECT_FALSE(result.ok());
        EXPECT_TRUE(result.error.contains(QLatin1String(c.message), Qt::CaseInsensitive)) << result.error.toStdString();
        // Keeps the file with a million save records, about 6 MB, out of the seeds.
        if (c.bytes.size() < 100'000)
            test::saveFuzzSeed("wmf", QStringLiteral("bad-%1.wmf").arg(c.name), c.bytes);
    }
}

TEST(Wmf, NonsenseRecordsAreSkipped)
{
    // Each case appends records that cannot be honoured to a red full-frame
    // rectangle; the file still decodes and the rectangle still shows.
    const struct {
        const char* name;
        std::function<void(WmfWriter&)> add;
    } cases[] = {
        { "polyline-count-past-record",
            [](WmfWriter& w) {
                w.record(0x0325, { 30000, 1, 2, 3, 4 });
            } },
        { "polypolygon-counts-past-record",
            [](WmfWriter& w) {
                // The two counts add up to 120000, which in 16 bits would wrap to 54464. The
                // record holds a single point.
                w.record(0x0538, { 2, 60000, 60000, 1, 1 });
            } },
        { "polypolygon-polygon-count-huge",
            [](WmfWriter& w) {
                // 65535 polygons need as many counts, but one word follows.
                w.record(0x0538, { 65535, 3 });
            } },
        { "select-out-of-range",
            [](WmfWriter& w) {
                // The table has three slots, 0 to 2, with the red brush and the null pen in the
                // first two.
                w.select(7);
                w.select(65535);
                w.remove(40000);
            } },
        { "select-deleted",
            [](WmfWriter& w) {
                // Lands in slot 2, the last free one. At 900 units wide in a window of 100 it
                // would paint the whole picture green if the deleted slot could still be selected.
                w.createPen(0, 900, kGreen);
                w.remove(2);
                w.select(2);
            } },
        { "table-full",
            [](WmfWriter& w) {
                // One pen fits and the other 19 have to be refused. Overwriting the selected null
                // pen in slot 1 would flood the picture with green.
                for (int i = 0; i < 20; ++i)
                    w.createPen(0, 900, kGreen);
            } },
        { "restore-abuse",
            [](WmfWriter& w) {
                for (int i = 0; i < 3000; ++i)
                    w.record(0x001E, {});
                // Too deep, zero and too high, then ordinary levels. The saved states are all
                // equal, so the drawing stays the same whichever is restored.
                for (int level : { -5000, 0, 32767, -1, 1, -1 })
                    w.record(0x0127, { level });
            } },
        { "short-records",
            [](WmfWriter& w) {
                // One word is too short for any of these functions. Reading on would take the next
                // record's bytes for parameters.
                for (int function : { 0x02FA, 0x02FC, 0x02FB, 0x0521, 0x0A32, 0x0F43, 0x0940, 0x0B41, 0x061D, 0x0817 })
                    w.record(std::uint16_t(function), { 1 });
            } },
        { "text-longer-than-record",
            [](WmfWriter& w) {
                w.record(0x0521, { 5000, 0x4142 });
            } },
        { "exttext-rect-missing",
            [](WmfWriter& w) {
                // The options ask for an opaque, clipped rectangle, but the record ends where its
                // four words should start, and the 200 characters are not there either.
                w.record(0x0A32, { 0, 0, 200, 6 });
            } },
        { "garbage-dib",
            [](WmfWriter& w) {
                // The DIB claims a 40-byte header and a width of 0x7FFF7FFF, with 8 bytes present.
                w.record(0x0F43, { 0x20, 0xCC, 0, 9, 9, 0, 0, 9, 9, 0, 0, 40, 0, 0x7FFF, 0x7FFF });
            } },
        { "zero-extents",
            [](WmfWriter& w) {
                w.record(0x0103, { 8 });
                // A zero viewport extent, then scale factors that are all zero, denominators
                // included. The final rectangle still has to be mapped to the full frame.
                w.record(0x020E, { 0, 0 });
                w.record(0x0410, { 0, 0, 0, 0 });
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WmfWriter wmf;
        wmf.window(0, 0, 100, 100);
        wmf.createBrush(0, kRed);
        wmf.createPen(5, 0, 0);
        wmf.select(0);
        wmf.select(1);
        // Runs after the brush and pen are selected and before the rectangle, so any damage to
        // objects or mapping shows in the pixel check.
        c.add(wmf);
        wmf.rectangle(0, 0, 100, 100);
        const QByteArray bytes = wmf.plain(3);
        test::saveFuzzSeed("wmf", QStringLiteral("skip-%1.wmf").arg(c.name), bytes);
        const DecodeResult result = decode(bytes);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        const QImage image = result.picture->render(QSize(50, 50));
        EXPECT_EQ(at(image, 25, 25), qRgb(255, 0, 0));
    }
}

TEST(Wmf, CreationTakesTheLowestFreeSlotOfAFullTable)
{
    // 65535 slots filled, then 200000 creations refused by the full table
    // (each one scanned the whole table once), then two slots freed: the
    // next creations take them lowest first.
    WmfWriter wmf;
    wmf.window(0, 0, 100, 100);
    // 65535 is the largest table the 16-bit header field can announce. The palette records are
    // empty but each still takes a slot.
    for (int i = 0; i < 65535; ++i)
        wmf.record(0x00F7, {}); // palette
    for (int i = 0; i < 200'000; ++i)
        wmf.createBrush(0, kBlue);
    // The higher slot is freed first, so handing slots out in the order they were freed would swap
    // the two colours.
    wmf.remove(40000);
    wmf.remove(3);
    wmf.createBrush(0, kRed); // slot 3
    wmf.createBrush(0, kGreen); // slot 40000
    // If this replaced an object instead of being refused, blue could show up in one of the
    // halves.
    wmf.createBrush(0, kBlue); // refused: the table is full again
    // The last slot of the table, which checks that the search reaches the very end.
    wmf.remove(65534);
    wmf.createPen(5, 0, 0); // slot 65534
    wmf.select(65534);
    wmf.select(3);
    wmf.rectangle(0, 0, 50, 100);
    // 40000 is above 32767, so the slot number has to be read as unsigned.
    wmf.select(40000);
    wmf.rectangle(50, 0, 100, 100);
    const DecodeResult result = decode(wmf.plain(65535));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const QImage image = result.picture->render(QSize(100, 100));
    EXPECT_EQ(at(image, 25, 50), qRgb(255, 0, 0));
    EXPECT_EQ(at(image, 75, 50), qRgb(0, 255, 0));
}

TEST(Wmf, MutatedFilesNeverCrash)
{
    // The starting file is one the tests above decode, with a placeable header, objects and
    // shapes, so the damage has varied content to hit.
    test::expectCleanWhenScrambled(&decodeWmf, ellipseAndRectangle(), 7);
}

} // namespace
