// Enhanced metafiles (EMF).
//
// Size: the header's frame (0.01 mm units) at 96 dpi, its edges taken as
// exclusive: width = round((right - left) * 96 / 2540). A file without a
// usable frame falls back to its device bounds (inclusive, in reference device
// pixels). The frame, converted to reference device pixels, is what rendering
// stretches over the target. The header's byte and record counts are not
// trusted: the records are walked within the real file size.
#include "pictures/ByteReader.h"
#include "pictures/Decoder.h"
#include "pictures/metafile/MetafileBitmap.h"
#include "pictures/metafile/MetafileGdi.h"
#include "pictures/metafile/MetafilePicture.h"

#include <bit>
#include <climits>
#include <cmath>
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

    // `record` is the whole record, type and size included.
    void record(std::uint32_t type, std::span<const std::uint8_t> record)
    {
        ByteReader r(record, 8);
        switch (type) {
        case EMR_POLYBEZIER:
        case EMR_POLYGON:
        case EMR_POLYLINE:
        case EMR_POLYBEZIERTO:
        case EMR_POLYLINETO:
        case EMR_POLYBEZIER16:
        case EMR_POLYGON16:
        case EMR_POLYLINE16:
        case EMR_POLYBEZIERTO16:
        case EMR_POLYLINETO16:
            poly(type, r);
            break;
        case EMR_POLYPOLYLINE:
        case EMR_POLYPOLYGON:
        case EMR_POLYPOLYLINE16:
        case EMR_POLYPOLYGON16:
            polyPoly(type, r);
            break;
        case EMR_SETWINDOWEXTEX:
        case EMR_SETWINDOWORGEX:
        case EMR_SETVIEWPORTEXTEX:
        case EMR_SETVIEWPORTORGEX: {
            const int x = r.i32(), y = r.i32();
            const MetaOp op = type == EMR_SETWINDOWEXTEX ? MetaOp::SetWindowExt
                : type == EMR_SETWINDOWORGEX             ? MetaOp::SetWindowOrg
                : type == EMR_SETVIEWPORTEXTEX           ? MetaOp::SetViewportExt
                                                         : MetaOp::SetViewportOrg;
            if (r.ok())
                builder_.add(op, x, y);
            break;
        }
        case EMR_SCALEVIEWPORTEXTEX:
        case EMR_SCALEWINDOWEXTEX: {
            const int xNum = r.i32(), xDenom = r.i32(), yNum = r.i32(), yDenom = r.i32();
            if (r.ok())
                builder_.add(type == EMR_SCALEWINDOWEXTEX ? MetaOp::ScaleWindowExt : MetaOp::ScaleViewportExt, xNum,
                    xDenom, yNum, yDenom);
            break;
        }
        case EMR_SETPIXELV: {
            const int x = r.i32(), y = r.i32();
            const std::uint32_t color = r.u32();
            if (r.ok())
                builder_.addPoints(MetaOp::SetPixel, { QPoint(x, y) }, std::int32_t(color));
            break;
        }
        case EMR_SETMAPMODE:
        case EMR_SETBKMODE:
        case EMR_SETPOLYFILLMODE:
        case EMR_SETROP2:
        case EMR_SETTEXTALIGN:
        case EMR_SETTEXTCOLOR:
        case EMR_SETBKCOLOR:
        case EMR_RESTOREDC: {
            const std::int32_t value = r.i32();
            const MetaOp op = type == EMR_SETMAPMODE ? MetaOp::SetMapMode
                : type == EMR_SETBKMODE              ? MetaOp::SetBkMode
                : type == EMR_SETPOLYFILLMODE        ? MetaOp::SetPolyFillMode
                : type == EMR_SETROP2                ? MetaOp::SetRop2
                : type == EMR_SETTEXTALIGN           ? MetaOp::SetTextAlign
                : type == EMR_SETTEXTCOLOR           ? MetaOp::SetTextColor
                : type == EMR_SETBKCOLOR             ? MetaOp::SetBkColor
                                                     : MetaOp::RestoreDC;
            if (r.ok())
                builder_.add(op, value);
            break;
        }
        case EMR_SAVEDC:
            builder_.add(MetaOp::SaveDC);
            break;
        case EMR_MOVETOEX:
        case EMR_LINETO: {
            const int x = r.i32(), y = r.i32();
            if (r.ok())
                builder_.addPoints(type == EMR_MOVETOEX ? MetaOp::MoveTo : MetaOp::LineTo, { QPoint(x, y) });
            break;
        }
        case EMR_EXCLUDECLIPRECT:
        case EMR_INTERSECTCLIPRECT: {
            const QRect rect = readRect(r);
            if (r.ok())
                builder_.add(type == EMR_EXCLUDECLIPRECT ? MetaOp::ExcludeClipRect : MetaOp::IntersectClipRect,
                    rect.left(), rect.top(), rect.right(), rect.bottom());
            break;
        }
        case EMR_SETWORLDTRANSFORM:
        case EMR_MODIFYWORLDTRANSFORM: {
            const std::optional<QTransform> transform = readTransform(r);
            const std::int32_t mode = type == EMR_SETWORLDTRANSFORM ? 0 : r.i32();
            if (r.ok() && transform)
                builder_.addTransform(
                    type == EMR_SETWORLDTRANSFORM ? MetaOp::SetWorldTransform : MetaOp::ModifyWorldTransform,
                    *transform, mode);
            break;
        }
        case EMR_SELECTOBJECT:
        case EMR_DELETEOBJECT: {
            const std::uint32_t index = r.u32();
            if (!r.ok())
                break;
            if (type == EMR_SELECTOBJECT && (index & kStockObjectFlag))
                builder_.add(MetaOp::SelectStockObject, std::int32_t(index & ~kStockObjectFlag));
            else if (validSlot(index))
                builder_.add(
                    type == EMR_SELECTOBJECT ? MetaOp::SelectObject : MetaOp::DeleteObject, std::int32_t(index));
            break;
        }
        case EMR_CREATEPEN: {
            const std::uint32_t slot = r.u32();
            MetaObject pen;
            pen.kind = MetaObject::Kind::Pen;
            pen.style = int(r.u32() & 0xFFFF);
            pen.width = std::abs(double(r.i32()));
            r.i32();
            pen.color = colorFromRef(r.u32());
            if (r.ok())
                create(slot, std::move(pen));
            break;
        }
        case EMR_EXTCREATEPEN:
            extCreatePen(r);
            break;
        case EMR_CREATEBRUSHINDIRECT: {
            const std::uint32_t slot = r.u32();
            MetaObject brush;
            brush.kind = MetaObject::Kind::Brush;
            brush.style = int(r.u32() & 0xFFFF);
            brush.color = colorFromRef(r.u32());
            brush.hatch = int(r.u32() & 0xFFFF);
            if (r.ok())
                create(slot, std::move(brush));
            break;
        }
        case EMR_CREATEMONOBRUSH:
        case EMR_CREATEDIBPATTERNBRUSHPT: {
            const std::uint32_t slot = r.u32();
            r.u32(); // colour usage
            const std::uint32_t infoOffset = r.u32(), infoSize = r.u32(), bitsOffset = r.u32(), bitsSize = r.u32();
            if (!r.ok())
                break;
            MetaObject brush;
            brush.kind = MetaObject::Kind::Brush;
            brush.style = BS_DIBPATTERNPT;
            brush.color = QColor(0x80, 0x80, 0x80);
            brush.pattern = decodeMetafileDib(record, infoOffset, infoSize, bitsOffset, bitsSize, QRect(),
                SourceOrigin::Top, builder_.imagePixelsLeft());
            create(slot, std::move(brush));
            break;
        }
        case EMR_CREATEPALETTE: {
            const std::uint32_t slot = r.u32();
            if (r.ok())
                create(slot, {});
            break;
        }
        case EMR_EXTCREATEFONTINDIRECTW:
            createFont(r);
            break;
        case EMR_ELLIPSE:
        case EMR_RECTANGLE: {
            const QRect box = readRect(r);
            if (r.ok())
                builder_.addPoints(
                    type == EMR_ELLIPSE ? MetaOp::Ellipse : MetaOp::Rectangle, { box.topLeft(), box.bottomRight() });
            break;
        }
        case EMR_ROUNDRECT: {
            const QRect box = readRect(r);
            const int width = cornerOf(r.i32()), height = cornerOf(r.i32());
            if (r.ok())
                builder_.addPoints(MetaOp::RoundRect, { box.topLeft(), box.bottomRight(), QPoint(width, height) });
            break;
        }
        case EMR_ARC:
        case EMR_CHORD:
        case EMR_PIE:
        case EMR_ARCTO: {
            const QRect box = readRect(r);
            const int xStart = r.i32(), yStart = r.i32(), xEnd = r.i32(), yEnd = r.i32();
            const MetaOp op = type == EMR_ARC ? MetaOp::Arc
                : type == EMR_CHORD           ? MetaOp::Chord
                : type == EMR_PIE             ? MetaOp::Pie
                                              : MetaOp::ArcTo;
            if (r.ok())
                builder_.addPoints(
                    op, { box.topLeft(), box.bottomRight(), QPoint(xStart, yStart), QPoint(xEnd, yEnd) });
            break;
        }
        case EMR_BEGINPATH:
            builder_.add(MetaOp::BeginPath);
            break;
        case EMR_ENDPATH:
            builder_.add(MetaOp::EndPath);
            break;
        case EMR_CLOSEFIGURE:
            builder_.add(MetaOp::CloseFigure);
            break;
        case EMR_ABORTPATH:
            builder_.add(MetaOp::AbortPath);
            break;
        case EMR_FILLPATH:
            builder_.add(MetaOp::FillPath);
            break;
        case EMR_STROKEPATH:
            builder_.add(MetaOp::StrokePath);
            break;
        case EMR_STROKEANDFILLPATH:
            builder_.add(MetaOp::StrokeAndFillPath);
            break;
        case EMR_SELECTCLIPPATH: {
            const std::int32_t mode = r.i32();
            if (r.ok())
                builder_.add(MetaOp::SelectClipPath, mode);
            break;
        }
        case EMR_EXTSELECTCLIPRGN:
            selectClipRegion(r);
            break;
        case EMR_EXTTEXTOUTA:
        case EMR_EXTTEXTOUTW:
            extTextOut(type == EMR_EXTTEXTOUTW, record);
            break;
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
            blit(type == EMR_STRETCHBLT, r, record);
            break;
        case EMR_STRETCHDIBITS:
        case EMR_SETDIBITSTODEVICE:
            dibits(type == EMR_STRETCHDIBITS, r, record);
            break;
        default:
            break; // unknown or unsupported: skipped
        }
    }

    void poly(std::uint32_t type, ByteReader& r)
    {
        const bool shortPoints = type >= EMR_POLYBEZIER16;
        r.skip(16); // bounds
        const std::uint32_t count = r.u32();
        std::vector<QPoint> points = readPoints(r, count, shortPoints);
        if (!r.ok() || points.size() != count || count == 0)
            return;
        static constexpr MetaOp ops[]
            = { MetaOp::PolyBezier, MetaOp::Polygon, MetaOp::Polyline, MetaOp::PolyBezierTo, MetaOp::PolylineTo };
        const std::uint32_t index = shortPoints ? type - EMR_POLYBEZIER16 : type - EMR_POLYBEZIER;
        builder_.addPoints(ops[index], std::move(points));
    }

    void polyPoly(std::uint32_t type, ByteReader& r)
    {
        const bool shortPoints = type >= EMR_POLYPOLYLINE16;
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
        const bool polygon = type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16;
        builder_.addPolyPoly(
            polygon ? MetaOp::PolyPolygon : MetaOp::PolyPolyline, std::move(counts), std::move(points));
    }

    void extCreatePen(ByteReader& r)
    {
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

    void createFont(ByteReader& r)
    {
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

    void selectClipRegion(ByteReader& r)
    {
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
        builder_.addPoints(MetaOp::SetClipRects, std::move(corners), mode);
    }

    void extTextOut(bool wide, std::span<const std::uint8_t> record)
    {
        ByteReader r(record, 8);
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

    void blit(bool stretch, ByteReader& r, std::span<const std::uint8_t> record)
    {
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
            decodeMetafileDib(record, infoOffset, infoSize, bitsOffset, bitsSize,
                sourceRect(xSrc, ySrc, srcWidth, srcHeight), SourceOrigin::Top, builder_.imagePixelsLeft()));
    }

    void dibits(bool stretch, ByteReader& r, std::span<const std::uint8_t> record)
    {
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
            decodeMetafileDib(record, infoOffset, infoSize, bitsOffset, bitsSize,
                sourceRect(xSrc, ySrc, srcWidth, srcHeight), SourceOrigin::FirstRow, builder_.imagePixelsLeft()));
    }

    std::span<const std::uint8_t> bytes_;
    MetafileProgram program_;
    MetafileBuilder builder_;
};

} // namespace

DecodeResult decodeEmf(const DecodeRequest& request)
{
    return EmfParser(request.bytes).parse();
}

} // namespace quorvel
