// Enhanced metafiles (EMF).
//
// Size: the header's frame (0.01 mm units) at 96 dpi, its edges taken as
// exclusive: width = round((right - left) * 96 / 2540). A file without a
// usable frame falls back to its device bounds (inclusive, in reference device
// pixels). The frame, converted to reference device pixels, is what rendering
// stretches over the target. The header's byte and record counts are not
// trusted: the records are walked within the real file size.
//
// One table maps each record type to its parse function and the command it
// makes.
#include "pictures/ByteReader.h"
#include "pictures/Decoder.h"
#include "pictures/metafile/MetafileBitmap.h"
#include "pictures/metafile/MetafileGdi.h"
#include "pictures/metafile/MetafilePicture.h"

#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <optional>

namespace quorvel {

using namespace gdi;

namespace {

constexpr std::uint32_t kSignature = 0x464D4520; // " EMF"
constexpr std::uint32_t kHeaderMinSize = 88;
constexpr std::uint32_t kStockObjectFlag = 0x80000000;
constexpr std::uint32_t kMaxClipRects = 16384;

enum RecordType : std::uint32_t {
    EMR_HEADER = 1,
    EMR_POLYBEZIER = 2,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6,
    EMR_POLYPOLYLINE = 7,
    EMR_POLYPOLYGON = 8,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_SETVIEWPORTORGEX = 12,
    EMR_EOF = 14,
    EMR_SETPIXELV = 15,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETROP2 = 20,
    EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25,
    EMR_MOVETOEX = 27,
    EMR_EXCLUDECLIPRECT = 29,
    EMR_INTERSECTCLIPRECT = 30,
    EMR_SCALEVIEWPORTEXTEX = 31,
    EMR_SCALEWINDOWEXTEX = 32,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35,
    EMR_MODIFYWORLDTRANSFORM = 36,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_ROUNDRECT = 44,
    EMR_ARC = 45,
    EMR_CHORD = 46,
    EMR_PIE = 47,
    EMR_CREATEPALETTE = 49,
    EMR_LINETO = 54,
    EMR_ARCTO = 55,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_CLOSEFIGURE = 61,
    EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63,
    EMR_STROKEPATH = 64,
    EMR_SELECTCLIPPATH = 67,
    EMR_ABORTPATH = 68,
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_BITBLT = 76,
    EMR_STRETCHBLT = 77,
    EMR_SETDIBITSTODEVICE = 80,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTA = 83,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYBEZIER16 = 85,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
    EMR_POLYBEZIERTO16 = 88,
    EMR_POLYLINETO16 = 89,
    EMR_POLYPOLYLINE16 = 90,
    EMR_POLYPOLYGON16 = 91,
    EMR_CREATEMONOBRUSH = 93,
    EMR_CREATEDIBPATTERNBRUSHPT = 94,
    EMR_EXTCREATEPEN = 95,
};

constexpr int PS_GEOMETRIC = 0x10000;

std::vector<QPoint> readPoints(ByteReader& r, std::uint32_t count, bool shortPoints)
{
    std::vector<QPoint> points;
    const std::size_t size = shortPoints ? 4 : 8;
    if (count > r.remaining() / size)
        return points;
    points.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const int x = shortPoints ? r.i16() : r.i32();
        points.emplace_back(x, shortPoints ? r.i16() : r.i32());
    }
    return points;
}

std::optional<QTransform> readTransform(ByteReader& r)
{
    float values[6];
    for (float& value : values)
        value = std::bit_cast<float>(r.u32());
    for (float value : values)
        if (!std::isfinite(value))
            return std::nullopt;
    return QTransform(values[0], values[1], values[2], values[3], values[4], values[5]);
}

class EmfParser {
public:
    explicit EmfParser(std::span<const std::uint8_t> bytes)
        : bytes_(bytes)
        , builder_(program_, bytes.size())
    {
    }

    DecodeResult parse()
    {
        if (auto failure = readHeader())
            return *failure;
        if (auto failure = readRecords())
            return *failure;
        return finishMetafile(std::move(program_), builder_);
    }

private:
    std::optional<DecodeResult> readHeader()
    {
        ByteReader r(bytes_);
        const std::uint32_t type = r.u32();
        const std::uint32_t size = r.u32();
        const QRect bounds = readRect(r);
        const QRect frame = readRect(r);
        const std::uint32_t signature = r.u32();
        r.u32(); // version
        r.u32(); // file size: not trusted
        r.u32(); // record count: not trusted
        const std::uint16_t handles = r.u16();
        r.u16(); // reserved
        r.skip(12); // description, palette
        const std::int32_t deviceWidth = r.i32(), deviceHeight = r.i32();
        const std::int32_t millimetresWidth = r.i32(), millimetresHeight = r.i32();
        if (!r.ok())
            return DecodeResult::failure(QStringLiteral("The enhanced metafile is truncated (header)."));
        if (type != EMR_HEADER || signature != kSignature || size < kHeaderMinSize)
            return DecodeResult::failure(QStringLiteral("The file is not an enhanced metafile (bad header)."));
        program_.objectSlots = handles;

        double micrometresWidth = millimetresWidth * 1000.0, micrometresHeight = millimetresHeight * 1000.0;
        if (size >= 108) {
            r.skip(12); // pixel format, OpenGL
            const std::int32_t width = r.i32(), height = r.i32();
            if (r.ok() && width > 0 && height > 0) {
                micrometresWidth = width;
                micrometresHeight = height;
            }
        }
        const double x = deviceWidth * 1000.0 / micrometresWidth, y = deviceHeight * 1000.0 / micrometresHeight;
        // An implausible reference device is replaced by a 96 dpi screen.
        if (deviceWidth > 0 && deviceHeight > 0 && micrometresWidth > 0 && micrometresHeight > 0 && x > 0.1 && x < 10000
            && y > 0.1 && y < 10000) {
            program_.pixelsPerMmX = x;
            program_.pixelsPerMmY = y;
        }

        const std::int64_t frameWidth = std::int64_t(frame.right()) - frame.left();
        const std::int64_t frameHeight = std::int64_t(frame.bottom()) - frame.top();
        if (frameWidth > 0 && frameHeight > 0) {
            program_.nominal = QSize(int(std::min<std::int64_t>(std::llround(frameWidth * 96 / 2540.0), INT_MAX)),
                int(std::min<std::int64_t>(std::llround(frameHeight * 96 / 2540.0), INT_MAX)));
            program_.frame = QRectF(frame.left() * program_.pixelsPerMmX / 100,
                frame.top() * program_.pixelsPerMmY / 100, double(frameWidth) * program_.pixelsPerMmX / 100,
                double(frameHeight) * program_.pixelsPerMmY / 100);
            return std::nullopt;
        }
        const std::int64_t boundsWidth = std::int64_t(bounds.right()) - bounds.left() + 1;
        const std::int64_t boundsHeight = std::int64_t(bounds.bottom()) - bounds.top() + 1;
        if (boundsWidth <= 0 || boundsHeight <= 0)
            return DecodeResult::failure(QStringLiteral("The enhanced metafile has an empty frame."));
        const double width = boundsWidth / program_.pixelsPerMmX * 96 / 25.4;
        const double height = boundsHeight / program_.pixelsPerMmY * 96 / 25.4;
        program_.nominal = QSize(
            int(std::min<double>(std::lround(width), INT_MAX)), int(std::min<double>(std::lround(height), INT_MAX)));
        program_.frame = QRectF(bounds.left(), bounds.top(), double(boundsWidth), double(boundsHeight));
        return std::nullopt;
    }

    std::optional<DecodeResult> readRecords()
    {
        std::size_t offset = 0;
        std::int64_t records = 0;
        while (bytes_.size() - offset >= 8) {
            ByteReader r(bytes_, offset);
            const std::uint32_t type = r.u32();
            const std::uint32_t size = r.u32();
            if (size < 8 || size % 4 != 0)
                return DecodeResult::failure(
                    QStringLiteral("The enhanced metafile has a record of %1 bytes (a multiple of 4, at least 8).")
                        .arg(size));
            if (size > bytes_.size() - offset)
                return DecodeResult::failure(
                    QStringLiteral("An enhanced metafile record runs past the end of the file."));
            if (++records > kMaxMetafileRecords)
                return DecodeResult::failure(
                    QStringLiteral("The enhanced metafile has too many records (more than %1).")
                        .arg(kMaxMetafileRecords));
            if (type == EMR_EOF)
                break;
            if (records > 1)
                record(type, bytes_.subspan(offset, size));
            if (builder_.tooComplex())
                break; // reported by finishMetafile
            offset += size;
        }
        return std::nullopt;
    }

    static QRect readRect(ByteReader& r)
    {
        const int left = r.i32(), top = r.i32(), right = r.i32(), bottom = r.i32();
        return QRect(QPoint(left, top), QPoint(right, bottom));
    }

    bool validSlot(std::uint32_t slot) const { return slot > 0 && slot < std::uint32_t(program_.objectSlots); }

    void create(std::uint32_t slot, MetaObject object)
    {
        if (validSlot(slot))
            builder_.addObject(int(slot), std::move(object));
    }

    // One record being parsed: all its bytes (type and size included), a
    // reader past the type and size, and the command its type maps to.
    struct Record {
        std::span<const std::uint8_t> bytes;
        ByteReader r;
        MetaOp op;
    };
    // What a record type becomes: the function that parses it and the
    // command it makes (Count where the function picks the command).
    struct RecordKind {
        void (EmfParser::*parse)(Record&) = nullptr;
        MetaOp op = MetaOp::Count;
    };

    // Parses one record through its entry in the record table; unknown and
    // unsupported types are skipped.
    void record(std::uint32_t type, std::span<const std::uint8_t> bytes)
    {
        const RecordKind& kind = kindOf(type);
        if (kind.parse == nullptr)
            return;
        Record record { bytes, ByteReader(bytes, 8), kind.op };
        (this->*kind.parse)(record);
    }

    static const RecordKind& kindOf(std::uint32_t type)
    {
        static constexpr RecordKind unknown;
        return type < kKinds.size() ? kKinds[type] : unknown;
    }

    using P = EmfParser;
    struct Entry {
        RecordType type;
        void (EmfParser::*parse)(Record&);
        MetaOp op = MetaOp::Count;
    };
    static constexpr std::size_t kTypes = EMR_EXTCREATEPEN + 1;
    static const std::array<RecordKind, kTypes> kKinds; // indexed by record type

    static constexpr std::array<RecordKind, kTypes> indexed(std::initializer_list<Entry> entries)
    {
        std::array<RecordKind, kTypes> kinds {};
        for (const Entry& entry : entries)
            kinds[entry.type] = { entry.parse, entry.op };
        return kinds;
    }

    // Records that only carry the command, or one value, or a point's two
    // coordinates as arguments.

    void plain(Record& record) { builder_.add(record.op); }

    void value(Record& record)
    {
        const std::int32_t value = record.r.i32();
        if (record.r.ok())
            builder_.add(record.op, value);
    }

    void pair(Record& record)
    {
        const int x = record.r.i32(), y = record.r.i32();
        if (record.r.ok())
            builder_.add(record.op, x, y);
    }

    void scale(Record& record)
    {
        ByteReader& r = record.r;
        const int xNum = r.i32(), xDenom = r.i32(), yNum = r.i32(), yDenom = r.i32();
        if (r.ok())
            builder_.add(record.op, xNum, xDenom, yNum, yDenom);
    }

    void clipRect(Record& record)
    {
        const QRect rect = readRect(record.r);
        if (record.r.ok())
            builder_.add(record.op, rect.left(), rect.top(), rect.right(), rect.bottom());
    }

    void setWorldTransform(Record& record) { worldTransform(record, readTransform(record.r), 0); }

    void modifyWorldTransform(Record& record)
    {
        const std::optional<QTransform> transform = readTransform(record.r);
        worldTransform(record, transform, record.r.i32());
    }

    void worldTransform(Record& record, const std::optional<QTransform>& transform, std::int32_t mode)
    {
        if (record.r.ok() && transform)
            builder_.addTransform(record.op, *transform, mode);
    }

    // Objects

    void selectObject(Record& record)
    {
        const std::uint32_t index = record.r.u32();
        if (!record.r.ok())
            return;
        if (index & kStockObjectFlag)
            builder_.add(MetaOp::SelectStockObject, std::int32_t(index & ~kStockObjectFlag));
        else if (validSlot(index))
            builder_.add(MetaOp::SelectObject, std::int32_t(index));
    }

    void deleteObject(Record& record)
    {
        const std::uint32_t index = record.r.u32();
        if (record.r.ok() && validSlot(index))
            builder_.add(MetaOp::DeleteObject, std::int32_t(index));
    }

    void createPen(Record& record)
    {
        ByteReader& r = record.r;
        const std::uint32_t slot = r.u32();
        MetaObject pen;
        pen.kind = MetaObject::Kind::Pen;
        pen.style = int(r.u32() & 0xFFFF);
        pen.width = std::abs(double(r.i32()));
        r.i32();
        pen.color = colorFromRef(r.u32());
        if (r.ok())
            create(slot, std::move(pen));
    }

    void createBrush(Record& record)
    {
        ByteReader& r = record.r;
        const std::uint32_t slot = r.u32();
        MetaObject brush;
        brush.kind = MetaObject::Kind::Brush;
        brush.style = int(r.u32() & 0xFFFF);
        brush.color = colorFromRef(r.u32());
        brush.hatch = int(r.u32() & 0xFFFF);
        if (r.ok())
            create(slot, std::move(brush));
    }

    void createPatternBrush(Record& record)
    {
        ByteReader& r = record.r;
        const std::uint32_t slot = r.u32();
        r.u32(); // colour usage
        const std::uint32_t infoOffset = r.u32(), infoSize = r.u32(), bitsOffset = r.u32(), bitsSize = r.u32();
        if (!r.ok())
            return;
        MetaObject brush;
        brush.kind = MetaObject::Kind::Brush;
        brush.style = BS_DIBPATTERNPT;
        brush.color = QColor(0x80, 0x80, 0x80);
        brush.pattern = decodeMetafileDib(record.bytes, infoOffset, infoSize, bitsOffset, bitsSize, QRect(),
            SourceOrigin::Top, builder_.imagePixelsLeft());
        create(slot, std::move(brush));
    }

    void createPalette(Record& record)
    {
        const std::uint32_t slot = record.r.u32();
        if (record.r.ok())
            create(slot, {});
    }

    // Shapes

    void point(Record& record)
    {
        const int x = record.r.i32(), y = record.r.i32();
        if (record.r.ok())
            builder_.addPoints(record.op, { QPoint(x, y) });
    }

    void setPixel(Record& record)
    {
        ByteReader& r = record.r;
        const int x = r.i32(), y = r.i32();
        const std::uint32_t color = r.u32();
        if (r.ok())
            builder_.addPoints(record.op, { QPoint(x, y) }, std::int32_t(color));
    }

    void box(Record& record)
    {
        const QRect box = readRect(record.r);
        if (record.r.ok())
            builder_.addPoints(record.op, { box.topLeft(), box.bottomRight() });
    }

    void roundRect(Record& record)
    {
        ByteReader& r = record.r;
        const QRect box = readRect(r);
        const int width = cornerOf(r.i32()), height = cornerOf(r.i32());
        if (r.ok())
            builder_.addPoints(record.op, { box.topLeft(), box.bottomRight(), QPoint(width, height) });
    }

    void arc(Record& record)
    {
        ByteReader& r = record.r;
        const QRect box = readRect(r);
        const int xStart = r.i32(), yStart = r.i32(), xEnd = r.i32(), yEnd = r.i32();
        if (r.ok())
            builder_.addPoints(
                record.op, { box.topLeft(), box.bottomRight(), QPoint(xStart, yStart), QPoint(xEnd, yEnd) });
    }

    void poly(Record& record) { addPoly(record, false); }
    void poly16(Record& record) { addPoly(record, true); }

    void addPoly(Record& record, bool shortPoints)
    {
        ByteReader& r = record.r;
        r.skip(16); // bounds
        const std::uint32_t count = r.u32();
        std::vector<QPoint> points = readPoints(r, count, shortPoints);
        if (!r.ok() || points.size() != count || count == 0)
            return;
        builder_.addPoints(record.op, std::move(points));
    }

    void polyPoly(Record& record) { addPolyPoly(record, false); }
    void polyPoly16(Record& record) { addPolyPoly(record, true); }

    void addPolyPoly(Record& record, bool shortPoints)
    {
        ByteReader& r = record.r;
        r.skip(16); // bounds
        const std::uint32_t polygons = r.u32();
        const std::uint32_t total = r.u32();
        if (!r.ok() || polygons == 0 || polygons > r.remaining() / 4)
            return;
        std::vector<std::uint32_t> counts(polygons);
        std::uint64_t sum = 0;
        for (auto& count : counts) {
            count = r.u32();
            sum += count;
        }
        if (sum != total)
            return;
        std::vector<QPoint> points = readPoints(r, total, shortPoints);
        if (points.size() != total || total == 0)
            return;
        builder_.addPolyPoly(record.op, std::move(counts), std::move(points));
    }

    void extCreatePen(Record& record)
    {
        ByteReader& r = record.r;
        const std::uint32_t slot = r.u32();
        r.skip(16); // pattern bitmap offsets and sizes
        const std::uint32_t style = r.u32();
        const std::uint32_t width = r.u32();
        const std::uint32_t brushStyle = r.u32();
        const std::uint32_t color = r.u32();
        if (!r.ok())
            return;
        MetaObject pen;
        pen.kind = MetaObject::Kind::Pen;
        pen.style = brushStyle == std::uint32_t(BS_NULL) ? PS_NULL : int(style & 0xFFFF);
        // Cosmetic pens are one pixel wide whatever the width says.
        pen.width = (style & PS_GEOMETRIC) ? double(width) : 0.0;
        pen.color = colorFromRef(color);
        create(slot, std::move(pen));
    }

    void createFont(Record& record)
    {
        ByteReader& r = record.r;
        const std::uint32_t slot = r.u32();
        MetaObject font;
        font.kind = MetaObject::Kind::Font;
        font.height = r.i32();
        r.i32(); // width
        font.escapement = escapementOf(r.i32());
        r.i32(); // orientation
        font.weight = r.i32();
        font.italic = r.u8();
        font.underline = r.u8();
        font.strikeout = r.u8();
        r.skip(5); // charset, precisions, quality, pitch and family
        font.face = textFromUtf16(r.take(64));
        if (r.ok())
            create(slot, std::move(font));
    }

    void selectClipRegion(Record& record)
    {
        ByteReader& r = record.r;
        const std::uint32_t dataSize = r.u32();
        const std::int32_t mode = r.i32();
        if (!r.ok())
            return;
        std::vector<QPoint> corners;
        if (dataSize >= 32) {
            r.skip(8); // header size, type
            const std::uint32_t count = r.u32();
            r.skip(20); // region size, bounds
            if (!r.ok() || count > (dataSize - 32) / 16 || count > r.remaining() / 16 || count > kMaxClipRects)
                return;
            corners.reserve(std::size_t(count) * 2);
            for (std::uint32_t i = 0; i < count; ++i) {
                const QRect rect = readRect(r);
                corners.push_back(rect.topLeft());
                corners.push_back(rect.bottomRight());
            }
        } else if (mode != RGN_COPY) {
            return;
        }
        builder_.addPoints(record.op, std::move(corners), mode);
    }

    void textA(Record& record) { extTextOut(record, false); }
    void textW(Record& record) { extTextOut(record, true); }

    void extTextOut(Record& parsed, bool wide)
    {
        const std::span<const std::uint8_t> record = parsed.bytes;
        ByteReader& r = parsed.r;
        r.skip(16 + 12); // bounds, graphics mode, scales
        const int x = r.i32(), y = r.i32();
        const std::uint32_t count = r.u32();
        const std::uint32_t textOffset = r.u32();
        const std::uint32_t options = r.u32();
        const QRect rect = readRect(r);
        const std::uint32_t dxOffset = r.u32();
        const std::uint64_t textBytes = std::uint64_t(count) * (wide ? 2 : 1);
        if (!r.ok() || textOffset > record.size() || textBytes > record.size() - textOffset)
            return;
        MetaText text;
        text.reference = QPoint(x, y);
        const auto bytes = record.subspan(textOffset, std::size_t(textBytes));
        text.text = wide ? textFromUtf16(bytes) : textFromWindows1252(bytes);
        text.options = options;
        text.rect = QRectF(QPointF(rect.topLeft()), QPointF(rect.bottomRight()));
        const std::uint64_t stride = (options & ETO_PDY) ? 8 : 4;
        if (dxOffset != 0 && dxOffset <= record.size() && count * stride <= record.size() - dxOffset) {
            ByteReader dx(record, dxOffset);
            text.dx.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                text.dx.push_back(dx.i32());
                dx.skip(std::size_t(stride - 4));
            }
        }
        builder_.addText(std::move(text));
    }

    void patBlt(int x, int y, int width, int height, std::uint32_t rop)
    {
        builder_.add(MetaOp::PatBlt, x, y, width, height);
        program_.commands.back().first = rop;
    }

    void image(QRectF dest, std::uint32_t rop, QImage picture)
    {
        if (!picture.isNull())
            builder_.addImage({ dest, std::move(picture), rop });
    }

    void bitBlt(Record& record) { blit(record, false); }
    void stretchBlt(Record& record) { blit(record, true); }

    void blit(Record& record, bool stretch)
    {
        ByteReader& r = record.r;
        r.skip(16); // bounds
        const int x = r.i32(), y = r.i32(), width = r.i32(), height = r.i32();
        const std::uint32_t rop = r.u32();
        const int xSrc = r.i32(), ySrc = r.i32();
        r.skip(24 + 4 + 4); // source transform, background colour, colour usage
        const std::uint32_t infoOffset = r.u32(), infoSize = r.u32(), bitsOffset = r.u32(), bitsSize = r.u32();
        int srcWidth = width, srcHeight = height;
        if (stretch) {
            srcWidth = r.i32();
            srcHeight = r.i32();
        }
        if (!r.ok())
            return;
        const QRectF dest(x, y, width, height);
        if (infoSize == 0 || !ropUsesSource(rop)) {
            patBlt(x, y, width, height, rop);
            return;
        }
        image(dest, rop,
            decodeMetafileDib(record.bytes, infoOffset, infoSize, bitsOffset, bitsSize,
                sourceRect(xSrc, ySrc, srcWidth, srcHeight), SourceOrigin::Top, builder_.imagePixelsLeft()));
    }

    void setDibitsToDevice(Record& record) { dibits(record, false); }
    void stretchDibits(Record& record) { dibits(record, true); }

    void dibits(Record& record, bool stretch)
    {
        ByteReader& r = record.r;
        r.skip(16); // bounds
        const int x = r.i32(), y = r.i32(), xSrc = r.i32(), ySrc = r.i32();
        const int srcWidth = r.i32(), srcHeight = r.i32();
        const std::uint32_t infoOffset = r.u32(), infoSize = r.u32(), bitsOffset = r.u32(), bitsSize = r.u32();
        r.u32(); // colour usage
        std::uint32_t rop = SRCCOPY;
        int width = srcWidth, height = srcHeight;
        if (stretch) {
            rop = r.u32();
            width = r.i32();
            height = r.i32();
        }
        if (!r.ok())
            return;
        const QRectF dest(x, y, width, height);
        if (!ropUsesSource(rop)) {
            patBlt(x, y, width, height, rop);
            return;
        }
        image(dest, rop,
            decodeMetafileDib(record.bytes, infoOffset, infoSize, bitsOffset, bitsSize,
                sourceRect(xSrc, ySrc, srcWidth, srcHeight), SourceOrigin::FirstRow, builder_.imagePixelsLeft()));
    }

    std::span<const std::uint8_t> bytes_;
    MetafileProgram program_;
    MetafileBuilder builder_;
};

// The record table: each supported record type with its parse function and
// the command it makes.
constinit const std::array<EmfParser::RecordKind, EmfParser::kTypes> EmfParser::kKinds = indexed({
    { EMR_POLYBEZIER, &P::poly, MetaOp::PolyBezier },
    { EMR_POLYGON, &P::poly, MetaOp::Polygon },
    { EMR_POLYLINE, &P::poly, MetaOp::Polyline },
    { EMR_POLYBEZIERTO, &P::poly, MetaOp::PolyBezierTo },
    { EMR_POLYLINETO, &P::poly, MetaOp::PolylineTo },
    { EMR_POLYPOLYLINE, &P::polyPoly, MetaOp::PolyPolyline },
    { EMR_POLYPOLYGON, &P::polyPoly, MetaOp::PolyPolygon },
    { EMR_SETWINDOWEXTEX, &P::pair, MetaOp::SetWindowExt },
    { EMR_SETWINDOWORGEX, &P::pair, MetaOp::SetWindowOrg },
    { EMR_SETVIEWPORTEXTEX, &P::pair, MetaOp::SetViewportExt },
    { EMR_SETVIEWPORTORGEX, &P::pair, MetaOp::SetViewportOrg },
    { EMR_SETPIXELV, &P::setPixel, MetaOp::SetPixel },
    { EMR_SETMAPMODE, &P::value, MetaOp::SetMapMode },
    { EMR_SETBKMODE, &P::value, MetaOp::SetBkMode },
    { EMR_SETPOLYFILLMODE, &P::value, MetaOp::SetPolyFillMode },
    { EMR_SETROP2, &P::value, MetaOp::SetRop2 },
    { EMR_SETTEXTALIGN, &P::value, MetaOp::SetTextAlign },
    { EMR_SETTEXTCOLOR, &P::value, MetaOp::SetTextColor },
    { EMR_SETBKCOLOR, &P::value, MetaOp::SetBkColor },
    { EMR_MOVETOEX, &P::point, MetaOp::MoveTo },
    { EMR_EXCLUDECLIPRECT, &P::clipRect, MetaOp::ExcludeClipRect },
    { EMR_INTERSECTCLIPRECT, &P::clipRect, MetaOp::IntersectClipRect },
    { EMR_SCALEVIEWPORTEXTEX, &P::scale, MetaOp::ScaleViewportExt },
    { EMR_SCALEWINDOWEXTEX, &P::scale, MetaOp::ScaleWindowExt },
    { EMR_SAVEDC, &P::plain, MetaOp::SaveDC },
    { EMR_RESTOREDC, &P::value, MetaOp::RestoreDC },
    { EMR_SETWORLDTRANSFORM, &P::setWorldTransform, MetaOp::SetWorldTransform },
    { EMR_MODIFYWORLDTRANSFORM, &P::modifyWorldTransform, MetaOp::ModifyWorldTransform },
    { EMR_SELECTOBJECT, &P::selectObject },
    { EMR_CREATEPEN, &P::createPen },
    { EMR_CREATEBRUSHINDIRECT, &P::createBrush },
    { EMR_DELETEOBJECT, &P::deleteObject },
    { EMR_ELLIPSE, &P::box, MetaOp::Ellipse },
    { EMR_RECTANGLE, &P::box, MetaOp::Rectangle },
    { EMR_ROUNDRECT, &P::roundRect, MetaOp::RoundRect },
    { EMR_ARC, &P::arc, MetaOp::Arc },
    { EMR_CHORD, &P::arc, MetaOp::Chord },
    { EMR_PIE, &P::arc, MetaOp::Pie },
    { EMR_CREATEPALETTE, &P::createPalette },
    { EMR_LINETO, &P::point, MetaOp::LineTo },
    { EMR_ARCTO, &P::arc, MetaOp::ArcTo },
    { EMR_BEGINPATH, &P::plain, MetaOp::BeginPath },
    { EMR_ENDPATH, &P::plain, MetaOp::EndPath },
    { EMR_CLOSEFIGURE, &P::plain, MetaOp::CloseFigure },
    { EMR_FILLPATH, &P::plain, MetaOp::FillPath },
    { EMR_STROKEANDFILLPATH, &P::plain, MetaOp::StrokeAndFillPath },
    { EMR_STROKEPATH, &P::plain, MetaOp::StrokePath },
    { EMR_SELECTCLIPPATH, &P::value, MetaOp::SelectClipPath },
    { EMR_ABORTPATH, &P::plain, MetaOp::AbortPath },
    { EMR_EXTSELECTCLIPRGN, &P::selectClipRegion, MetaOp::SetClipRects },
    { EMR_BITBLT, &P::bitBlt },
    { EMR_STRETCHBLT, &P::stretchBlt },
    { EMR_SETDIBITSTODEVICE, &P::setDibitsToDevice },
    { EMR_STRETCHDIBITS, &P::stretchDibits },
    { EMR_EXTCREATEFONTINDIRECTW, &P::createFont },
    { EMR_EXTTEXTOUTA, &P::textA },
    { EMR_EXTTEXTOUTW, &P::textW },
    { EMR_POLYBEZIER16, &P::poly16, MetaOp::PolyBezier },
    { EMR_POLYGON16, &P::poly16, MetaOp::Polygon },
    { EMR_POLYLINE16, &P::poly16, MetaOp::Polyline },
    { EMR_POLYBEZIERTO16, &P::poly16, MetaOp::PolyBezierTo },
    { EMR_POLYLINETO16, &P::poly16, MetaOp::PolylineTo },
    { EMR_POLYPOLYLINE16, &P::polyPoly16, MetaOp::PolyPolyline },
    { EMR_POLYPOLYGON16, &P::polyPoly16, MetaOp::PolyPolygon },
    { EMR_CREATEMONOBRUSH, &P::createPatternBrush },
    { EMR_CREATEDIBPATTERNBRUSHPT, &P::createPatternBrush },
    { EMR_EXTCREATEPEN, &P::extCreatePen },
});

} // namespace

DecodeResult decodeEmf(const DecodeRequest& request)
{
    return EmfParser(request.bytes).parse();
}

} // namespace quorvel
