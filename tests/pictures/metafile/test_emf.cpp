/*
 * Checks decodeEmf against small metafiles assembled in memory. A test fills an EmfWriter with
 * numbered records, file() puts the header in front and the EOF record behind, decode() runs the
 * decoder, and the picture is rendered to a QImage whose pixels are read back through at().
 * Records take effect in the order they were added, so an object has to be created before it is
 * selected, and selected before the drawing that uses it. Good files are judged by pixel colours,
 * broken ones by their error text. Several tests also pass their bytes to saveFuzzSeed under the
 * name "emf".
 */
#include "pictures/Decoder.h"
#include "pictures/dib/Dib.h"
#include "tests/support/DamagedFiles.h"
#include "tests/support/TestFiles.h"

#include <QByteArray>
#include <QImage>
#include <bit>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>

using namespace quorvel;

namespace {

void putU32(QByteArray& out, std::uint32_t value)
{
    // Lowest byte first, as EMF stores its integers: 0x464D4520 goes out as 20 45 4D 46.
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// Takes 32 bits so that callers need no cast; everything above bit 15 is dropped.
void putU16(QByteArray& out, std::uint32_t value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

// Builds EMF files; record parameters are 32-bit values unless given as bytes.
class EmfWriter {
public:
    // The values are 64-bit so that negative coordinates and unsigned constants such as 0x80000008
    // fit in one braced list without narrowing. The cast keeps the low 32 bits, so -1 is written
    // as FF FF FF FF.
    void record(std::uint32_t type, std::initializer_list<std::int64_t> values)
    {
        QByteArray params;
        for (std::int64_t value : values)
            putU32(params, std::uint32_t(value));
        raw(type, params);
    }
    // Takes the parameters by value because it pads them to a multiple of four, the alignment EMF
    // demands of a record. The size field covers the padding and the 8 bytes of type and size: 10
    // parameter bytes become 12, and the size is 20.
    void raw(std::uint32_t type, QByteArray params)
    {
        while (params.size() % 4)
            params.append('\0');
        putU32(records_, type);
        putU32(records_, std::uint32_t(8 + params.size()));
        records_.append(params);
        ++count_;
    }
    // A solid brush: style 0 before the colour, an unused hatch after it. In EMF the file names
    // the slot itself, and slot 0 is reserved for the metafile.
    void brush(int slot, std::uint32_t color) { record(39, { slot, 0, color, 0 }); }
    // The index is 64-bit because stock objects have the top bit set, which a plain int could not
    // hold as a positive value.
    void select(std::int64_t index) { record(37, { index }); }
    void rectangle(int left, int top, int right, int bottom) { record(43, { left, top, right, bottom }); }

    // Reference device: 960 x 960 pixels on 254 x 254 mm (96 dpi).
    QByteArray file(std::initializer_list<std::int32_t> frame, int handles = 8,
        std::initializer_list<std::int32_t> bounds = { 0, 0, 95, 95 }) const
    {
        // Bounds and frame take 16 bytes each and the remaining fields 48, so with type and size
        // the header record is 88 bytes. BrokenFilesFailWithAMessage cuts files at that length, so
        // a field added here changes its headerSize too.
        QByteArray header;
        for (std::int32_t value : bounds)
            putU32(header, std::uint32_t(value));
        // The frame is in units of 0.01 mm: 2540 is one inch, or 96 pixels on the reference
        // device.
        for (std::int32_t value : frame)
            putU32(header, std::uint32_t(value));
        putU32(header, 0x464D4520);
        putU32(header, 0x10000);
        // This value and the next are wrong in each file built here, so the tests that expect
        // success also show that decoding does not depend on them.
        putU32(header, 0x7FFFFFFF); // file size: a lie
        putU32(header, 3); // record count: a lie
        // The count includes the reserved slot 0: with 3 handles a file may use slots 1 and 2.
        putU16(header, std::uint32_t(handles));
        putU16(header, 0);
        for (int i = 0; i < 3; ++i)
            putU32(header, 0);
        for (std::uint32_t value : { 960, 960, 254, 254 })
            putU32(header, value);
        QByteArray out;
        putU32(out, 1);
        putU32(out, std::uint32_t(8 + header.size()));
        out.append(header);
        out.append(records_);
        // 20 bytes: type, size and the three zero words written by the loop.
        putU32(out, 14); // EOF
        putU32(out, 20);
        for (int i = 0; i < 3; ++i)
            putU32(out, 0);
        return out;
    }

private:
    QByteArray records_;
    int count_ = 0;
};

// Metafile colours keep red in the lowest byte, the reverse of qRgb, which is why kRed is 0x0000FF
// while the pixel checks use qRgb(255, 0, 0).
constexpr std::uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;

// EMR_EXTCREATEFONTINDIRECTW: slot, height, width, escapement, orientation,
// weight, flags and face "Sans".
QByteArray fontRecord(int slot, std::int64_t height, std::int64_t escapement)
{
    QByteArray font;
    for (std::int64_t value :
        { std::int64_t(slot), height, std::int64_t(0), escapement, std::int64_t(0), std::int64_t(400) })
        putU32(font, std::uint32_t(value));
    // The eight one-byte fields between weight and face name, from italic to pitch and family.
    font.append(QByteArray(8, '\0'));
    for (QChar c : QStringLiteral("Sans"))
        putU16(font, c.unicode());
    // The face field is 32 UTF-16 units, 64 bytes, and "Sans" has used 8 of them.
    font.append(QByteArray(64 - 8, '\0'));
    return font;
}
// The top bit marks a stock object and 8 is the null pen. Selecting it removes outlines, so shapes
// end exactly at their fill.
constexpr std::int64_t kNullPen = 0x80000008;

DecodeResult decode(const QByteArray& bytes)
{
    // The request views the caller's bytes without copying them. Some tests pass a temporary and
    // render after it is gone, so they rely on the picture not needing the input any more.
    DecodeRequest request;
    request.bytes = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    return decodeEmf(request);
}

QRgb at(const QImage& image, int x, int y)
{
    // pixel() returns unpremultiplied colour with alpha, so comparing with qRgb(), whose alpha is
    // 255, also checks that the pixel is opaque.
    return image.pixel(x, y);
}

// Packs a 16-bit point into one record value, x in the low half: pack16(96, 90) is 0x005A0060. The
// casts stop the sign bits of a negative x from spilling into y.
std::int64_t pack16(int x, int y)
{
    return std::uint16_t(x) | (std::int64_t(std::uint16_t(y)) << 16);
}

// One inch square at 96 dpi, drawn in device pixels: a red path triangle in
// the upper left half, a blue 16-bit polyline along the bottom, green text.
QByteArray pathPolylineText()
{
    EmfWriter emf;
    emf.brush(1, kRed);
    emf.select(1);
    emf.select(kNullPen);
    emf.record(59, {}); // begin path
    // The corners (0, 0), (96, 0) and (0, 96) enclose the points with x + y below 96, the rule
    // behind the probe points in the rendering test.
    emf.record(27, { 0, 0 });
    emf.record(54, { 96, 0 });
    emf.record(54, { 0, 96 });
    emf.record(61, {}); // close figure
    emf.record(60, {}); // end path
    emf.record(62, { 0, 0, 96, 96 }); // fill path
    emf.record(38, { 2, 0, 6, 0, kBlue }); // pen 6 px
    emf.select(2);
    // Bounds, a count of 2, then one packed point per 32-bit value.
    emf.record(87, { 0, 0, 96, 96, 2, pack16(0, 90), pack16(96, 90) }); // polyline16
    return emf.file({ 0, 0, 2540, 2540 });
}

TEST(Emf, SizeComesFromTheFrameAt96Dpi)
{
    const QByteArray bytes = pathPolylineText();
    test::saveFuzzSeed("emf", "path-polyline.emf", bytes);
    const DecodeResult result = decode(bytes);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.picture->size(), QSize(96, 96));

    EmfWriter other;
    // The frame starts away from the origin, so the size has to come from differences: 5080 is two
    // inches or 192 pixels, 1270 half an inch or 48.
    const DecodeResult wide = decode(other.file({ 1000, 500, 1000 + 5080, 500 + 1270 }));
    ASSERT_TRUE(wide.ok());
    EXPECT_EQ(wide.picture->size(), QSize(192, 48));
    // No usable frame: the device bounds (inclusive) give the size.
    const DecodeResult fallback = decode(other.file({ 0, 0, 0, 0 }, 8, { 10, 10, 59, 29 }));
    // With both edges counted, 59 - 10 + 1 gives 50 and 29 - 10 + 1 gives 20.
    ASSERT_TRUE(fallback.ok()) << fallback.error.toStdString();
    EXPECT_EQ(fallback.picture->size(), QSize(50, 20));
}

TEST(Emf, RendersPathsAndPolylinesAsVectors)
{
    const DecodeResult result = decode(pathPolylineText());
    ASSERT_TRUE(result.ok());
    // Rendering at four times the size tells vectors from a bitmap that was drawn once and then
    // enlarged.
    for (int scale : { 1, 4 }) {
        SCOPED_TRACE(scale);
        const QImage image = result.picture->render(QSize(96 * scale, 96 * scale));
        EXPECT_EQ(at(image, 20 * scale, 20 * scale), qRgb(255, 0, 0));
        // 70 + 60 is 130, beyond the triangle's slanted edge at 96, and row 60 is above the line,
        // so nothing covers this point.
        EXPECT_EQ(qAlpha(at(image, 70 * scale, 60 * scale)), 0);
        EXPECT_EQ(at(image, 70 * scale, 90 * scale), qRgb(0, 0, 255));
        // The polyline is 6 px wide around y = 90: its edge stays sharp when scaled.
        EXPECT_EQ(at(image, 70 * scale, 87 * scale), qRgb(0, 0, 255));
        // The line covers rows 87 to 93. At scale 4 its first row is 348, and row 347 has to be
        // fully transparent.
        EXPECT_EQ(qAlpha(at(image, 70 * scale, 87 * scale - 1)), 0);
    }
}

TEST(Emf, MappingModesAndWorldTransform)
{
    EmfWriter emf;
    // The mode comes before the extents, since GDI ignores extents under fixed modes. From here on
    // 1000 units span 96 pixels.
    emf.record(17, { 8 }); // anisotropic
    emf.record(9, { 1000, 1000 }); // window extent
    emf.record(11, { 96, 96 }); // viewport extent
    emf.brush(1, kGreen);
    emf.select(1);
    emf.select(kNullPen);
    // The transform holds floats but record() writes integers, so the bit pattern is passed: 0.5f
    // is 0x3F000000. The order is m11, m12, m21, m22, dx, dy.
    emf.record(35, { std::bit_cast<std::uint32_t>(0.5f), 0, 0, std::bit_cast<std::uint32_t>(0.5f), 0, 0 });
    // 1000 units halved are 500, or 48 pixels: the upper left quarter. Unhalved, it would also
    // cover (70, 20), which has to stay transparent.
    emf.rectangle(0, 0, 1000, 1000); // halved by the world transform
    // Mode 1 resets to identity and ignores the six matrix values, so the zeros do no harm.
    emf.record(36, { 0, 0, 0, 0, 0, 0, 1 }); // back to identity
    emf.record(33, {}); // save
    emf.record(17, { 3 }); // HIMETRIC: 0.01 mm, y up
    emf.brush(2, kBlue);
    emf.select(2);
    // 1270 units are 12.7 mm or 48 pixels. The y values are negative because this mode counts
    // upwards from the top edge.
    emf.rectangle(1270, -1270, 2540, -2540); // lower right quarter of the inch
    // -1 means the most recently saved state. It brings back the green brush as well as the
    // mapping, because the blue one was selected after the save.
    emf.record(34, { -1 }); // restore: anisotropic again
    emf.rectangle(0, 500, 500, 1000); // lower left, green
    const QByteArray bytes = emf.file({ 0, 0, 2540, 2540 });
    test::saveFuzzSeed("emf", "mapping-world.emf", bytes);
    const DecodeResult result = decode(bytes);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const QImage image = result.picture->render(QSize(96, 96));
    EXPECT_EQ(at(image, 20, 20), qRgb(0, 255, 0));
    EXPECT_EQ(qAlpha(at(image, 70, 20)), 0);
    EXPECT_EQ(at(image, 70, 70), qRgb(0, 0, 255));
    EXPECT_EQ(at(image, 20, 70), qRgb(0, 255, 0));
}

TEST(Emf, DrawsWideText)
{
    EmfWriter emf;
    QByteArray font;
    for (std::int64_t value : { 1, -30, 0, 0, 0, 400 })
        putU32(font, std::uint32_t(value));
    font.append(QByteArray(8, '\0'));
    const QString face = QStringLiteral("Sans");
    for (QChar c : face)
        putU16(font, c.unicode());
    // A UTF-16 unit is two bytes, so this fills the face up to 64 bytes, the same layout as in
    // fontRecord().
    font.append(QByteArray(64 - 2 * face.size(), '\0'));
    emf.raw(82, font);
    emf.select(1);
    emf.record(24, { 0 }); // black text
    // With an opaque background the box behind the text would count as ink even if no glyph were
    // drawn.
    emf.record(18, { 1 }); // transparent
    QByteArray text;
    for (std::int64_t value : { 0, 0, 0, 0, 1, 0, 0 }) // bounds, graphics mode, scales
        putU32(text, std::uint32_t(value));
    // Offset 76 counts from the start of the record: 8 for type and size, 28 for the seven values
    // above and 40 for these ten. A zero dx offset means no explicit character spacing.
    for (std::int64_t value : { 5, 5, 4, 76, 0, 0, 0, 0, 0, 0 }) // reference, count, offset, options, rect, dx
        putU32(text, std::uint32_t(value));
    for (QChar c : QStringLiteral("Wide"))
        putU16(text, c.unicode());
    emf.raw(84, text);
    const QByteArray bytes = emf.file({ 0, 0, 2540, 2540 });
    test::saveFuzzSeed("emf", "text.emf", bytes);
    const DecodeResult result = decode(bytes);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const QImage image = result.picture->render(QSize(96, 96));
    int inked = 0;
    for (int y = 5; y < 40; ++y)
        for (int x = 5; x < 96; ++x)
            inked += qAlpha(at(image, x, y)) > 128;
    // The exact pixels depend on the installed fonts, so the test asks for some ink near the
    // reference point and none at all from row 50 down.
    EXPECT_GT(inked, 40);
    int stray = 0;
    for (int y = 50; y < 96; ++y)
        for (int x = 0; x < 96; ++x)
            stray += qAlpha(at(image, x, y)) > 0;
    EXPECT_EQ(stray, 0);
}

TEST(Emf, StretchDibitsDrawsTheBitmapOrIsSkipped)
{
    // 2 x 1 top-down 32-bit DIB: red, blue.
    QByteArray info;
    putU32(info, 40);
    putU32(info, 2);
    // A negative height marks rows stored top to bottom.
    putU32(info, std::uint32_t(-1));
    putU16(info, 1);
    putU16(info, 32);
    for (int i = 0; i < 6; ++i)
        putU32(info, 0);
    // Pixels are blue, green, red, alpha. The length is given because the data starts with a zero
    // byte, where a plain string would end.
    QByteArray bits("\x00\x00\xFF\xFF\xFF\x00\x00\xFF", 8);

    EmfWriter emf;
    QByteArray params;
    // Offsets count from the start of the record: 8 + 18 values of 4 bytes is 80, and the 40-byte
    // info header puts the pixels at 120.
    const int infoOffset = 80, bitsOffset = 80 + 40;
    for (std::int64_t value : { 0, 0, 95, 95, 0, 0, 0, 0, 2, 1 }) // bounds, dest x y, src x y w h
        putU32(params, std::uint32_t(value));
    for (std::int64_t value : { infoOffset, 40, bitsOffset, 8, 0, 0x00CC0020, 96, 96 })
        putU32(params, std::uint32_t(value));
    emf.raw(81, params + info + bits);
    const QByteArray bytes = emf.file({ 0, 0, 2540, 2540 });
    test::saveFuzzSeed("emf", "stretchdibits.emf", bytes);
    const DecodeResult result = decode(bytes);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const QImage image = result.picture->render(QSize(96, 96));
    const QByteArray dib = info + bits;
    // Asks the DIB decoder about the same bytes first, so the expectation follows what it
    // supports.
    if (!decodeDib(std::span(reinterpret_cast<const std::uint8_t*>(dib.constData()), std::size_t(dib.size()))).ok()) {
        // The DIB decoder cannot read it: the record is skipped.
        EXPECT_EQ(qAlpha(at(image, 20, 50)), 0);
        return;
    }
    // Each source pixel is stretched over 48 columns. Both probes stay well away from the seam,
    // where smoothing could mix the colours.
    EXPECT_EQ(at(image, 20, 50), qRgb(255, 0, 0));
    EXPECT_EQ(at(image, 76, 50), qRgb(0, 0, 255));
}

TEST(Emf, BrokenFilesFailWithAMessage)
{
    EmfWriter valid;
    valid.rectangle(0, 0, 10, 10);
    const QByteArray good = valid.file({ 0, 0, 2540, 2540 });
    const int headerSize = 88;
    // Puts one rectangle record with a chosen size field straight after a valid header. extraBytes
    // is what really follows, so the size can disagree with it.
    auto withRecord = [&](std::uint32_t size, int extraBytes) {
        QByteArray bytes = good.left(headerSize);
        putU32(bytes, 43);
        putU32(bytes, size);
        bytes.append(QByteArray(extraBytes, '\0'));
        return bytes;
    };
    QByteArray badSignature = good;
    // Byte 40 starts the signature: 8 for type and size, then 16 each for bounds and frame.
    badSignature[40] = 'X';
    QByteArray badType = good;
    // Changes the first record's type from 1, the header, to 2.
    badType[0] = 2;

    QByteArray manyRecords = good.left(headerSize);
    QByteArray saveDc;
    putU32(saveDc, 33);
    putU32(saveDc, 8);
    manyRecords.reserve(headerSize + 8 * 1'000'001);
    // Save records are the smallest possible, 8 bytes each, so a million of them need about 8 MB.
    for (int i = 0; i < 1'000'000; ++i)
        manyRecords.append(saveDc);

    // Fonts are dear to draw and cheap to store: 2000 of them in 200 KB
    // pass the work budget.
    EmfWriter fonts;
    for (int i = 0; i < 2000; ++i) {
        // The height changes each time, so no two fonts are alike and remembering earlier ones
        // saves no work.
        fonts.raw(82, fontRecord(1, -10 - i, 0));
        fonts.select(1);
    }

    // A few cases aim at arithmetic. 0xFFFFFFFC is a multiple of four, so only the end check can
    // refuse it, and added to offset 88 in 32 bits it would wrap to 84. The bounds 5, 5, 0, 0 give
    // a width of -4. A frame width of 0x7FFFFFFF is about 81 million pixels, and one of 10 is 0.38
    // of a pixel.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        { "empty", QByteArray(), "truncated" },
        { "truncated-header", good.left(60), "truncated" },
        { "bad-signature", badSignature, "not an enhanced metafile" },
        { "first-record-not-header", badType, "not an enhanced metafile" },
        { "record-size-0", withRecord(0, 8), "record of 0 bytes" },
        { "record-size-4", withRecord(4, 8), "record of 4 bytes" },
        { "record-size-odd", withRecord(18, 16), "record of 18 bytes" },
        { "record-past-end", withRecord(40, 16), "past the end" },
        { "record-size-huge", withRecord(0xFFFFFFFC, 16), "past the end" },
        { "too-many-records", manyRecords, "too many records" },
        { "no-frame-no-bounds", valid.file({ 0, 0, 0, 0 }, 8, { 5, 5, 0, 0 }), "empty frame" },
        { "frame-too-large", valid.file({ 0, 0, 0x7FFFFFFF, 2540 }), "too large" },
        { "frame-tiny", valid.file({ 0, 0, 10, 10 }), "no pixels" },
        { "too-complex-fonts", fonts.file({ 0, 0, 2540, 2540 }), "too complex to draw" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodeResult result = decode(c.bytes);
        EXPECT_FALSE(result.ok());
        EXPECT_TRUE(result.error.contains(QLatin1String(c.message), Qt::CaseInsensitive)) << result.error.toStdString();
        // Leaves the million-record file and the font file out of the seeds because of their size.
        if (c.bytes.size() < 100'000)
            test::saveFuzzSeed("emf", QStringLiteral("bad-%1.emf").arg(c.name), c.bytes);
    }
}

TEST(Emf, NonsenseRecordsAreSkipped)
{
    // Each case adds records that cannot be honoured before a red full-frame
    // rectangle; the file still decodes and the rectangle still shows.
    const struct {
        const char* name;
        // Size of the handle table written to the header. It also decides the expected colour:
        // slot 2 exists only when this is above 2.
        int handles;
        std::function<void(EmfWriter&)> add;
    } cases[] = {
        { "no-handles-select", 0,
            [](EmfWriter& w) {
                w.brush(1, kGreen);
                w.select(1);
                w.select(0);
                w.record(40, { 1 });
            } },
        { "handle-out-of-range", 3,
            [](EmfWriter& w) {
                // Three handles allow slots up to 2, so slot 3 is the first one outside the table.
                w.brush(3, kGreen);
                w.select(3);
                w.select(0x7FFFFFFF);
            } },
        { "unknown-stock-object", 3, [](EmfWriter& w) { w.select(0x80000063); } },
        { "polyline16-count-past-record", 3,
            [](EmfWriter& w) {
                // At 4 bytes a point this count needs 2^32 bytes, which is 0 in 32-bit arithmetic
                // and would seem to fit.
                w.record(87, { 0, 0, 1, 1, 0x40000000, 0 });
            } },
        { "polyline-count-past-record", 3,
            [](EmfWriter& w) {
                w.record(4, { 0, 0, 1, 1, 1000000, 0, 0 });
            } },
        { "polypolygon-counts-disagree", 3,
            [](EmfWriter& w) {
                // Two polygons of 1 and 5 points add up to 6, but the record announces and holds
                // 2.
                w.record(8, { 0, 0, 1, 1, 2, 2, 1, 5, 0, 0, 9, 9 });
            } },
        { "polypolygon-count-huge", 3,
            [](EmfWriter& w) {
                w.record(91, { 0, 0, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF, 1 });
            } },
        { "restore-abuse", 3,
            [](EmfWriter& w) {
                for (int i = 0; i < 3000; ++i)
                    w.record(33, {});
                // Levels deeper than the saves, zero, far too high, then ordinary ones. Nothing
                // changes between the saves, so whichever state comes back, the final rectangle
                // looks the same.
                for (std::int64_t level : { -5000, 0, 0x7FFFFFFF, -1, 1, -1 })
                    w.record(34, { level });
            } },
        { "text-offset-past-record", 3,
            [](EmfWriter& w) {
                w.record(84, { 0, 0, 0, 0, 1, 0, 0, 5, 5, 0x7FFFFFFF, 0xFFFFFFF0, 0, 0, 0, 0, 0, 0xFFFFFFF0 });
            } },
        { "dib-offsets-past-record", 3,
            [](EmfWriter& w) {
                // Added in 32 bits, 0xFFFFFFF0 + 40 wraps to 24, which lies inside this 80-byte
                // record.
                w.record(81, { 0, 0, 1, 1, 0, 0, 0, 0, 9, 9, 0xFFFFFFF0, 40, 0x80, 0xFFFFFFFF, 0, 0xCC0020, 9, 9 });
            } },
        { "clip-region-count-huge", 3,
            [](EmfWriter& w) {
                // Announces a huge number of clip rectangles but carries none. Mode 1 intersects,
                // so treating it as an empty region would hide the final rectangle.
                w.record(75, { 48, 1, 32, 1, 0x7FFFFFFF, 0, 0, 0, 9, 9 });
            } },
        { "extreme-coordinates", 3,
            [](EmfWriter& w) {
                // The smallest and largest 32-bit coordinates: high - low is 4294967295, too much
                // for a signed 32-bit width.
                const std::int64_t low = 0x80000000, high = 0x7FFFFFFF;
                w.record(84, { 0, 0, 0, 0, 1, 0, 0, low, high, 0, 76, 6, low, low, high, high, 0 });
                w.record(76,
                    { 0, 0, 1, 1, low, low, low, low, 0xF00021, 0, 0, 1 << 23, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
                w.record(81, { 0, 0, 1, 1, high, high, low, low, high, high, 80, 40, 120, 8, 0, 0xCC0020, low, low });
                w.record(43, { low, low, high, high });
                w.record(29, { low, low, high, high });
                // Mode 5 without region data removes the clip. The record before it excludes the
                // whole plane, which would otherwise hide the final rectangle.
                w.record(75, { 0, 5 });
            } },
        { "font-escapement-int-min", 3,
            [](EmfWriter& w) {
                // The player negates the escapement: INT_MIN must not reach it.
                w.raw(82, fontRecord(1, -12, 0x80000000));
                w.select(1);
                // Draws a single "A", stored at offset 76, so that the font is really used and not
                // just created.
                w.record(84, { 0, 0, 0, 0, 1, 0, 0, 2, 2, 1, 76, 0, 0, 0, 0, 0, 0, 0x41 });
            } },
        { "roundrect-corner-int-min", 3,
            [](EmfWriter& w) {
                // The corner sizes are INT_MIN, which has no positive counterpart in 32 bits.
                w.record(44, { 0, 0, 10, 10, 0x80000000, 0x80000000 });
            } },
        { "world-transform-nan", 3,
            [](EmfWriter& w) {
                // A NaN and an infinity as the two scale factors. If they were kept, the final
                // rectangle would have no usable position.
                w.record(35, { 0x7FC00000, 0, 0, 0x7F800000, 0, 0 });
            } },
        { "world-transform-singular", 3,
            [](EmfWriter& w) {
                // Mode 4 sets the matrix given here. All zeros would squash every later shape into
                // one point.
                w.record(36, { 0, 0, 0, 0, 0, 0, 4 });
            } },
        { "path-never-closed-then-filled", 3,
            [](EmfWriter& w) {
                w.record(62, { 0, 0, 1, 1 });
                w.record(67, { 5 }); // an empty clip path hides everything until the reset below
                w.record(75, { 0, 5 });
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmfWriter emf;
        // The case runs first, so the final rectangle is drawn in whatever mapping, clip and
        // transform it leaves behind.
        c.add(emf);
        emf.record(25, { 0 });
        emf.select(0x80000004); // black brush stock object
        emf.brush(2, kRed);
        emf.select(2);
        emf.select(kNullPen);
        emf.rectangle(0, 0, 96, 96);
        const QByteArray bytes = emf.file({ 0, 0, 2540, 2540 }, c.handles);
        test::saveFuzzSeed("emf", QStringLiteral("skip-%1.emf").arg(c.name), bytes);
        const DecodeResult result = decode(bytes);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        const QImage image = result.picture->render(QSize(48, 48));
        // Without handles the red brush cannot exist: the black stock brush shows.
        EXPECT_EQ(at(image, 24, 24), c.handles > 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 0));
    }
}

TEST(Emf, MutatedFilesNeverCrash)
{
    // Starts from a file that decodes, with brush, pen, path and polyline records for the damage
    // to land on.
    test::expectCleanWhenScrambled(&decodeEmf, pathPolylineText(), 11);
}

} // namespace
