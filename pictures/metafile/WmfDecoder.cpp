// Windows metafiles (WMF), with or without the placeable header.
//
// Size: a placeable file's bounding box at its units per inch, converted to
// 96 dpi. A plain file takes its size from its first window extent: in
// MM_TEXT, MM_ISOTROPIC and MM_ANISOTROPIC the extent counts as pixels, in the
// metric and English modes it is converted to 96 dpi. That window rectangle,
// mapped as it is when the first drawing record plays, is the frame that
// rendering stretches over the target.
//
// One table maps each record function to the parameter bytes it needs, its
// parse function and the command it makes.
#include "pictures/ByteReader.h"
#include "pictures/Decoder.h"
#include "pictures/metafile/MetafileBitmap.h"
#include "pictures/metafile/MetafileGdi.h"
#include "pictures/metafile/MetafilePicture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>

namespace quorvel {

using namespace gdi;

namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableSize = 22;
constexpr std::size_t kHeaderSize = 18;
constexpr std::size_t kRecordHeaderSize = 6;

enum Function : std::uint16_t {
    META_EOF = 0x0000,
    META_SAVEDC = 0x001E,
    META_CREATEPALETTE = 0x00F7,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104,
    META_SETPOLYFILLMODE = 0x0106,
    META_RESTOREDC = 0x0127,
    META_SELECTCLIPREGION = 0x012C,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTORG = 0x020D,
    META_SETVIEWPORTEXT = 0x020E,
    META_OFFSETWINDOWORG = 0x020F,
    META_OFFSETVIEWPORTORG = 0x0211,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_SCALEWINDOWEXT = 0x0410,
    META_SCALEVIEWPORTEXT = 0x0412,
    META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418,
    META_RECTANGLE = 0x041B,
    META_SETPIXEL = 0x041F,
    META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538,
    META_ROUNDRECT = 0x061C,
    META_PATBLT = 0x061D,
    META_CREATEREGION = 0x06FF,
    META_ARC = 0x0817,
    META_PIE = 0x081A,
    META_CHORD = 0x0830,
    META_BITBLT = 0x0922,
    META_DIBBITBLT = 0x0940,
    META_EXTTEXTOUT = 0x0A32,
    META_STRETCHBLT = 0x0B23,
    META_DIBSTRETCHBLT = 0x0B41,
    META_SETDIBTODEV = 0x0D33,
    META_STRETCHDIB = 0x0F43,
};

bool isDrawing(MetaOp op)
{
    return op >= MetaOp::MoveTo && op != MetaOp::Count;
}

class WmfParser {
public:
    explicit WmfParser(std::span<const std::uint8_t> bytes)
        : bytes_(bytes)
        , builder_(program_, bytes.size())
    {
    }

    DecodeResult parse()
    {
        ByteReader reader(bytes_);
        const bool placeable = bytes_.size() >= 4 && reader.u32() == kPlaceableKey;
        std::optional<DecodeResult> failure;
        if (placeable)
            failure = readPlaceable();
        if (!failure)
            failure = readHeader(placeable ? kPlaceableSize : 0);
        if (!failure)
            failure = readRecords((placeable ? kPlaceableSize : 0) + kHeaderSize);
        if (failure)
            return *failure;
        if (!placeable) {
            if (!firstWindowExt_)
                return DecodeResult::failure(
                    QStringLiteral("The metafile gives no size (no placeable header and no window extent)."));
            sizeFromWindow();
        }
        program_.frame = frameAtFirstDrawing();
        return finishMetafile(std::move(program_), builder_);
    }

private:
    std::optional<DecodeResult> readPlaceable()
    {
        ByteReader reader(bytes_, 4);
        reader.u16(); // handle
        const std::int16_t left = reader.i16(), top = reader.i16(), right = reader.i16(), bottom = reader.i16();
        const std::uint16_t inch = reader.u16();
        if (!reader.ok())
            return DecodeResult::failure(QStringLiteral("The metafile is truncated (placeable header)."));
        if (inch == 0)
            return DecodeResult::failure(QStringLiteral("The metafile's placeable header gives 0 units per inch."));
        const double width = std::abs(right - left) * 96.0 / inch;
        const double height = std::abs(bottom - top) * 96.0 / inch;
        program_.nominal = QSize(int(std::lround(width)), int(std::lround(height)));
        program_.mapping.mapMode = MM_ANISOTROPIC;
        program_.mapping.windowOrg = QPointF(left, top);
        program_.mapping.windowExt = QPointF(right != left ? right - left : 1, bottom != top ? bottom - top : 1);
        program_.mapping.viewportExt = QPointF(width > 0 ? width : 1, height > 0 ? height : 1);
        program_.onlyScalableMapModes = true;
        window_ = QRectF(left, top, right - left, bottom - top);
        return std::nullopt;
    }

    std::optional<DecodeResult> readHeader(std::size_t offset)
    {
        ByteReader reader(bytes_, offset);
        const std::uint16_t type = reader.u16();
        const std::uint16_t headerWords = reader.u16();
        const std::uint16_t version = reader.u16();
        reader.u32(); // file size in words: not trusted, the real size bounds the records
        const std::uint16_t objects = reader.u16();
        reader.u32(); // largest record: not trusted, every record is checked on its own
        reader.u16(); // parameter count, unused
        if (!reader.ok())
            return DecodeResult::failure(QStringLiteral("The metafile is truncated (header)."));
        if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300))
            return DecodeResult::failure(QStringLiteral("The file is not a Windows metafile (bad header)."));
        program_.objectSlots = objects;
        slotUsed_.assign(objects, false);
        return std::nullopt;
    }

    std::optional<DecodeResult> readRecords(std::size_t offset)
    {
        std::int64_t records = 0;
        while (bytes_.size() - offset >= kRecordHeaderSize) {
            ByteReader reader(bytes_, offset);
            const std::uint64_t words = reader.u32();
            const std::uint16_t function = reader.u16();
            if (words < 3)
                return DecodeResult::failure(
                    QStringLiteral("The metafile has a record of %1 words (at least 3 needed).").arg(words));
            if (words * 2 > bytes_.size() - offset)
                return DecodeResult::failure(QStringLiteral("A metafile record runs past the end of the file."));
            if (++records > kMaxMetafileRecords)
                return DecodeResult::failure(
                    QStringLiteral("The metafile has too many records (more than %1).").arg(kMaxMetafileRecords));
            if (function == META_EOF)
                break;
            record(function, bytes_.subspan(offset + kRecordHeaderSize, std::size_t(words * 2) - kRecordHeaderSize));
            if (builder_.tooComplex())
                break; // reported by finishMetafile
            offset += std::size_t(words * 2);
        }
        return std::nullopt;
    }

    // Plain file: the first window extent gives the size.
    void sizeFromWindow()
    {
        const QPointF extent = firstWindowExt_->windowExt;
        const int mode = firstWindowExt_->mapMode;
        double width = std::abs(extent.x()), height = std::abs(extent.y());
        if (mode >= MM_LOMETRIC && mode <= MM_TWIPS) {
            const QTransform scale = MetafileMapping { mode }.transform(96 / 25.4, 96 / 25.4);
            width *= std::abs(scale.m11());
            height *= std::abs(scale.m22());
        }
        program_.nominal = QSize(int(std::lround(width)), int(std::lround(height)));
        // Switching to a scalable mode without a viewport extent maps the window 1:1.
        program_.mapping.viewportExt = QPointF(width > 0 ? width : 1, height > 0 ? height : 1);
        window_ = QRectF(firstWindowExt_->windowOrg, QSizeF(extent.x(), extent.y()));
    }

    QRectF frameAtFirstDrawing() const
    {
        MetafileMapping mapping = program_.mapping;
        for (std::size_t i = 0; i < firstDrawing_ && i < program_.commands.size(); ++i)
            mapping.apply(program_.commands[i], program_.onlyScalableMapModes);
        const QTransform transform = mapping.transform(program_.pixelsPerMmX, program_.pixelsPerMmY);
        if (mapping.mapMode == MM_ISOTROPIC || mapping.mapMode == MM_ANISOTROPIC)
            return transform.mapRect(window_.normalized());
        // The other modes ignore the extent's sign: the frame runs from the
        // origin towards growing device coordinates.
        return QRectF(transform.map(window_.topLeft()),
            QSizeF(std::abs(window_.width() * transform.m11()), std::abs(window_.height() * transform.m22())));
    }

    // Records

    void addCommand(MetaOp op, std::int32_t a0 = 0, std::int32_t a1 = 0, std::int32_t a2 = 0, std::int32_t a3 = 0)
    {
        noteCommand(op);
        builder_.add(op, a0, a1, a2, a3);
        if (!firstWindowExt_) {
            tracker_.apply(program_.commands.back(), false);
            if (op == MetaOp::SetWindowExt)
                firstWindowExt_ = tracker_;
        }
    }

    void addPoints(MetaOp op, std::vector<QPoint> points, std::int32_t a0 = 0)
    {
        noteCommand(op);
        builder_.addPoints(op, std::move(points), a0);
    }

    void noteCommand(MetaOp op)
    {
        if (isDrawing(op) && firstDrawing_ == SIZE_MAX)
            firstDrawing_ = program_.commands.size();
    }

    static std::vector<QPoint> readPoints(ByteReader& reader, std::size_t count)
    {
        std::vector<QPoint> points;
        if (count > reader.remaining() / 4)
            return points;
        points.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const int x = reader.i16();
            points.emplace_back(x, reader.i16());
        }
        return points;
    }

    // Creation takes the lowest free slot; a full table refuses the object.
    // Slots from nextUnused_ on were never taken; freed ones below it wait in
    // a min-heap, so each create costs O(log n) instead of a table scan.
    void create(MetaObject object)
    {
        std::size_t slot;
        if (!freed_.empty()) {
            std::pop_heap(freed_.begin(), freed_.end(), std::greater<>());
            slot = freed_.back();
            freed_.pop_back();
        } else if (nextUnused_ < slotUsed_.size()) {
            slot = nextUnused_++;
        } else {
            return;
        }
        slotUsed_[slot] = true;
        noteCommand(MetaOp::CreateObject);
        builder_.addObject(int(slot), std::move(object));
    }

    void release(std::size_t slot)
    {
        slotUsed_[slot] = false;
        freed_.push_back(slot);
        std::push_heap(freed_.begin(), freed_.end(), std::greater<>());
    }

    // One record being parsed: its function, its parameters (the bytes after
    // the record's size and function), a reader at their start and the
    // command the function maps to.
    struct Record {
        std::uint16_t function;
        std::span<const std::uint8_t> params;
        ByteReader r;
        MetaOp op;
    };
    // What a record function becomes: the function that parses it, the
    // parameter bytes it needs (fewer and the record is skipped) and the
    // command it makes (Count where the parse function picks the command).
    struct RecordKind {
        std::uint16_t function = META_EOF;
        std::uint16_t minSize = 0;
        void (WmfParser::*parse)(Record&) = nullptr;
        MetaOp op = MetaOp::Count;
    };

    // Parses one record through its entry in the record table; unknown and
    // unsupported functions are skipped.
    void record(std::uint16_t function, std::span<const std::uint8_t> params)
    {
        const RecordKind& kind = kKinds[function & 0xFF];
        if (kind.function != function || kind.parse == nullptr || params.size() < kind.minSize)
            return;
        Record record { function, params, ByteReader(params), kind.op };
        (this->*kind.parse)(record);
    }

    using P = WmfParser;
    // Function numbers differ in their low byte, so the table is indexed by it.
    static const std::array<RecordKind, 256> kKinds;

    static constexpr std::array<RecordKind, 256> indexed(std::initializer_list<RecordKind> kinds)
    {
        std::array<RecordKind, 256> table {};
        for (const RecordKind& kind : kinds) {
            if (table[kind.function & 0xFF].parse != nullptr)
                throw "two functions share a low byte"; // stops the constant initialisation: a compile error
            table[kind.function & 0xFF] = kind;
        }
        return table;
    }

    // Records that carry only the command, or the command and its arguments

    void plain(Record& record) { addCommand(record.op); }

    void signedValue(Record& record) { addCommand(record.op, record.r.i16()); }

    void value(Record& record) { addCommand(record.op, record.r.u16()); }

    void color(Record& record) { addCommand(record.op, std::int32_t(record.r.u32())); }

    void pair(Record& record)
    {
        const int y = record.r.i16();
        addCommand(record.op, record.r.i16(), y);
    }

    void scale(Record& record)
    {
        ByteReader& r = record.r;
        const int yDenom = r.i16(), yNum = r.i16(), xDenom = r.i16(), xNum = r.i16();
        addCommand(record.op, xNum, xDenom, yNum, yDenom);
    }

    void clipRect(Record& record)
    {
        ByteReader& r = record.r;
        const int bottom = r.i16(), right = r.i16(), top = r.i16(), left = r.i16();
        addCommand(record.op, left, top, right, bottom);
    }

    // Shapes

    void point(Record& record)
    {
        const int y = record.r.i16();
        addPoints(record.op, { QPoint(record.r.i16(), y) });
    }

    void box(Record& record)
    {
        ByteReader& r = record.r;
        const int bottom = r.i16(), right = r.i16(), top = r.i16(), left = r.i16();
        addPoints(record.op, { QPoint(left, top), QPoint(right, bottom) });
    }

    void roundRect(Record& record)
    {
        ByteReader& r = record.r;
        const int height = r.i16(), width = r.i16();
        const int bottom = r.i16(), right = r.i16(), top = r.i16(), left = r.i16();
        addPoints(record.op, { QPoint(left, top), QPoint(right, bottom), QPoint(width, height) });
    }

    void arc(Record& record)
    {
        ByteReader& r = record.r;
        const int yEnd = r.i16(), xEnd = r.i16(), yStart = r.i16(), xStart = r.i16();
        const int bottom = r.i16(), right = r.i16(), top = r.i16(), left = r.i16();
        addPoints(record.op, { QPoint(left, top), QPoint(right, bottom), QPoint(xStart, yStart), QPoint(xEnd, yEnd) });
    }

    void setPixel(Record& record)
    {
        const std::uint32_t color = record.r.u32();
        const int y = record.r.i16();
        addPoints(record.op, { QPoint(record.r.i16(), y) }, std::int32_t(color));
    }

    void poly(Record& record)
    {
        const std::uint16_t count = record.r.u16();
        std::vector<QPoint> points = readPoints(record.r, count);
        if (points.size() == count && count > 0)
            addPoints(record.op, std::move(points));
    }

    // Objects

    void createPen(Record& record)
    {
        if (record.params.size() < 10) {
            create({});
            return;
        }
        ByteReader& r = record.r;
        MetaObject pen;
        pen.kind = MetaObject::Kind::Pen;
        pen.style = r.u16();
        pen.width = std::abs(r.i16());
        r.i16();
        pen.color = colorFromRef(r.u32());
        create(std::move(pen));
    }

    void createBrush(Record& record)
    {
        if (record.params.size() < 8) {
            create({});
            return;
        }
        ByteReader& r = record.r;
        MetaObject brush;
        brush.kind = MetaObject::Kind::Brush;
        brush.style = r.u16();
        brush.color = colorFromRef(r.u32());
        brush.hatch = r.u16();
        create(std::move(brush));
    }

    // Device-dependent bitmap pattern: approximated by mid grey.
    void createGreyBrush(Record&)
    {
        MetaObject brush;
        brush.kind = MetaObject::Kind::Brush;
        brush.color = QColor(0x80, 0x80, 0x80);
        create(std::move(brush));
    }

    // Objects that only take a slot.
    void createOther(Record&) { create({}); }

    void selectObject(Record& record)
    {
        const std::uint16_t slot = record.r.u16();
        if (slot < slotUsed_.size() && slotUsed_[slot])
            addCommand(record.op, slot);
    }

    void deleteObject(Record& record)
    {
        const std::uint16_t slot = record.r.u16();
        if (slot >= slotUsed_.size() || !slotUsed_[slot])
            return; // no such object
        release(slot);
        addCommand(record.op, slot);
    }

    // Bitmaps

    void patBlt(Record& record)
    {
        ByteReader& r = record.r;
        const std::uint32_t rop = r.u32();
        const int height = r.i16(), width = r.i16(), y = r.i16(), x = r.i16();
        patBlt(x, y, width, height, rop);
    }

    void stretchDib(Record& record)
    {
        ByteReader& r = record.r;
        const std::uint32_t rop = r.u32();
        r.u16(); // colour usage
        const int srcHeight = r.i16(), srcWidth = r.i16(), ySrc = r.i16(), xSrc = r.i16();
        const int height = r.i16(), width = r.i16(), y = r.i16(), x = r.i16();
        image(QRectF(x, y, width, height), QRect(xSrc, ySrc, srcWidth, srcHeight), rop, SourceOrigin::FirstRow,
            record.params.subspan(22));
    }

    void setDibToDevice(Record& record)
    {
        ByteReader& r = record.r;
        r.u16(); // colour usage
        r.u16(); // scan count
        r.u16(); // start scan
        const int ySrc = r.i16(), xSrc = r.i16(), height = r.i16(), width = r.i16();
        const int y = r.i16(), x = r.i16();
        image(QRectF(x, y, width, height), QRect(xSrc, ySrc, width, height), SRCCOPY, SourceOrigin::FirstRow,
            record.params.subspan(18));
    }

    void polyPolygon(Record& record)
    {
        ByteReader& r = record.r;
        const std::uint16_t polygons = r.u16();
        if (!r.ok() || polygons == 0 || polygons > r.remaining() / 2)
            return;
        std::vector<std::uint32_t> counts(polygons);
        std::size_t total = 0;
        for (auto& count : counts) {
            count = r.u16();
            total += count;
        }
        std::vector<QPoint> points = readPoints(r, total);
        if (points.size() != total || total == 0)
            return;
        noteCommand(record.op);
        builder_.addPolyPoly(record.op, std::move(counts), std::move(points));
    }

    void createFont(Record& record)
    {
        ByteReader& r = record.r;
        MetaObject font;
        font.kind = MetaObject::Kind::Font;
        font.height = r.i16();
        r.i16(); // width
        font.escapement = escapementOf(r.i16());
        r.i16(); // orientation
        font.weight = r.i16();
        font.italic = r.u8();
        font.underline = r.u8();
        font.strikeout = r.u8();
        r.skip(5); // charset, precisions, quality, pitch and family
        if (!r.ok()) {
            create({});
            return;
        }
        font.face = textFromWindows1252(r.take(std::min<std::size_t>(32, r.remaining())));
        create(std::move(font));
    }

    void createPatternBrush(Record& record)
    {
        ByteReader& r = record.r;
        MetaObject brush;
        brush.kind = MetaObject::Kind::Brush;
        brush.color = QColor(0x80, 0x80, 0x80);
        const std::uint16_t style = r.u16();
        r.u16(); // colour usage
        if (r.ok() && style != BS_PATTERN) {
            brush.pattern
                = decodeMetafileDib(record.params.subspan(4), QRect(), SourceOrigin::Top, builder_.imagePixelsLeft());
            brush.style = BS_DIBPATTERNPT;
        }
        create(std::move(brush));
    }

    void addText(QPoint at, std::span<const std::uint8_t> text, std::uint32_t options, QRectF rect, std::vector<int> dx)
    {
        MetaText item;
        item.reference = at;
        item.text = textFromWindows1252(text);
        item.options = options;
        item.rect = rect;
        if (dx.size() >= std::size_t(item.text.size()))
            item.dx = std::move(dx);
        noteCommand(MetaOp::Text);
        builder_.addText(std::move(item));
    }

    void textOut(Record& record)
    {
        ByteReader& r = record.r;
        const std::uint16_t length = r.u16();
        const std::span<const std::uint8_t> text = r.take(length + (length & 1));
        const int y = r.i16(), x = r.i16();
        if (r.ok())
            addText(QPoint(x, y), text.first(length), 0, QRectF(), {});
    }

    void extTextOut(Record& record)
    {
        ByteReader& r = record.r;
        const int y = r.i16(), x = r.i16();
        const std::uint16_t count = r.u16();
        const std::uint16_t options = r.u16();
        QRectF rect;
        if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
            const int left = r.i16(), top = r.i16(), right = r.i16(), bottom = r.i16();
            rect = QRectF(QPointF(left, top), QPointF(right, bottom));
        }
        std::span<const std::uint8_t> text = r.take(count);
        r.skip(count & 1);
        if (!r.ok())
            return;
        std::vector<int> dx;
        if (r.remaining() >= std::size_t(count) * 2) {
            dx.reserve(count);
            for (int i = 0; i < count; ++i)
                dx.push_back(r.i16());
        }
        addText(QPoint(x, y), text, options, rect, std::move(dx));
    }

    void patBlt(int x, int y, int width, int height, std::uint32_t rop)
    {
        noteCommand(MetaOp::PatBlt);
        builder_.add(MetaOp::PatBlt, x, y, width, height);
        program_.commands.back().first = rop;
    }

    void bitBlt(Record& record) { blit(record, false, false); }
    void stretchBlt(Record& record) { blit(record, true, false); }
    void dibBitBlt(Record& record) { blit(record, false, true); }
    void dibStretchBlt(Record& record) { blit(record, true, true); }

    // `dib`: the bitmap is device-independent (the others are not supported).
    void blit(Record& record, bool stretch, bool dib)
    {
        ByteReader& r = record.r;
        // Without a bitmap the parameters fill as many words as the function's high byte says (with a reserved word).
        const bool withoutBitmap = record.params.size() / 2 == std::size_t(record.function >> 8);
        const std::uint32_t rop = r.u32();
        int srcHeight = 0, srcWidth = 0;
        if (stretch) {
            srcHeight = r.i16();
            srcWidth = r.i16();
        }
        const int ySrc = r.i16(), xSrc = r.i16();
        if (withoutBitmap)
            r.u16();
        const int height = r.i16(), width = r.i16(), y = r.i16(), x = r.i16();
        if (!r.ok())
            return;
        if (!stretch) {
            srcWidth = width;
            srcHeight = height;
        }
        if (withoutBitmap || !ropUsesSource(rop)) {
            patBlt(x, y, width, height, rop);
            return;
        }
        if (!dib)
            return; // device-dependent bitmap: not supported
        image(QRectF(x, y, width, height), QRect(xSrc, ySrc, srcWidth, srcHeight), rop, SourceOrigin::Top,
            record.params.subspan(r.position()));
    }

    void image(QRectF dest, QRect source, std::uint32_t rop, SourceOrigin origin, std::span<const std::uint8_t> dib)
    {
        if (!ropUsesSource(rop)) {
            patBlt(int(dest.x()), int(dest.y()), int(dest.width()), int(dest.height()), rop);
            return;
        }
        QImage picture = decodeMetafileDib(dib, source, origin, builder_.imagePixelsLeft());
        if (picture.isNull())
            return; // undecodable bitmap: the record is skipped
        noteCommand(MetaOp::Image);
        builder_.addImage({ dest, std::move(picture), rop });
    }

    std::span<const std::uint8_t> bytes_;
    MetafileProgram program_;
    MetafileBuilder builder_;
    std::vector<bool> slotUsed_;
    std::vector<std::size_t> freed_; // min-heap of deleted slots below nextUnused_
    std::size_t nextUnused_ = 0;
    MetafileMapping tracker_;
    std::optional<MetafileMapping> firstWindowExt_;
    std::size_t firstDrawing_ = SIZE_MAX;
    QRectF window_;
};

// The record table: each supported function with the parameter bytes it
// needs, its parse function and the command it makes.
constinit const std::array<WmfParser::RecordKind, 256> WmfParser::kKinds = indexed({
    { META_SAVEDC, 0, &P::plain, MetaOp::SaveDC },
    { META_RESTOREDC, 2, &P::signedValue, MetaOp::RestoreDC },
    { META_SETBKMODE, 2, &P::value, MetaOp::SetBkMode },
    { META_SETMAPMODE, 2, &P::value, MetaOp::SetMapMode },
    { META_SETROP2, 2, &P::value, MetaOp::SetRop2 },
    { META_SETPOLYFILLMODE, 2, &P::value, MetaOp::SetPolyFillMode },
    { META_SETTEXTALIGN, 2, &P::value, MetaOp::SetTextAlign },
    { META_SETBKCOLOR, 4, &P::color, MetaOp::SetBkColor },
    { META_SETTEXTCOLOR, 4, &P::color, MetaOp::SetTextColor },
    { META_SETWINDOWORG, 4, &P::pair, MetaOp::SetWindowOrg },
    { META_SETWINDOWEXT, 4, &P::pair, MetaOp::SetWindowExt },
    { META_SETVIEWPORTORG, 4, &P::pair, MetaOp::SetViewportOrg },
    { META_SETVIEWPORTEXT, 4, &P::pair, MetaOp::SetViewportExt },
    { META_OFFSETWINDOWORG, 4, &P::pair, MetaOp::OffsetWindowOrg },
    { META_OFFSETVIEWPORTORG, 4, &P::pair, MetaOp::OffsetViewportOrg },
    { META_SCALEWINDOWEXT, 8, &P::scale, MetaOp::ScaleWindowExt },
    { META_SCALEVIEWPORTEXT, 8, &P::scale, MetaOp::ScaleViewportExt },
    { META_MOVETO, 4, &P::point, MetaOp::MoveTo },
    { META_LINETO, 4, &P::point, MetaOp::LineTo },
    { META_EXCLUDECLIPRECT, 8, &P::clipRect, MetaOp::ExcludeClipRect },
    { META_INTERSECTCLIPRECT, 8, &P::clipRect, MetaOp::IntersectClipRect },
    { META_SELECTCLIPREGION, 0, &P::plain, MetaOp::ResetClip },
    { META_ELLIPSE, 8, &P::box, MetaOp::Ellipse },
    { META_RECTANGLE, 8, &P::box, MetaOp::Rectangle },
    { META_ROUNDRECT, 12, &P::roundRect, MetaOp::RoundRect },
    { META_ARC, 16, &P::arc, MetaOp::Arc },
    { META_PIE, 16, &P::arc, MetaOp::Pie },
    { META_CHORD, 16, &P::arc, MetaOp::Chord },
    { META_SETPIXEL, 8, &P::setPixel, MetaOp::SetPixel },
    { META_POLYGON, 2, &P::poly, MetaOp::Polygon },
    { META_POLYLINE, 2, &P::poly, MetaOp::Polyline },
    { META_POLYPOLYGON, 0, &P::polyPolygon, MetaOp::PolyPolygon },
    { META_CREATEPENINDIRECT, 0, &P::createPen },
    { META_CREATEBRUSHINDIRECT, 0, &P::createBrush },
    { META_CREATEFONTINDIRECT, 0, &P::createFont },
    { META_DIBCREATEPATTERNBRUSH, 0, &P::createPatternBrush },
    { META_CREATEPATTERNBRUSH, 0, &P::createGreyBrush },
    { META_CREATEPALETTE, 0, &P::createOther },
    { META_CREATEREGION, 0, &P::createOther },
    { META_SELECTOBJECT, 2, &P::selectObject, MetaOp::SelectObject },
    { META_DELETEOBJECT, 2, &P::deleteObject, MetaOp::DeleteObject },
    { META_TEXTOUT, 0, &P::textOut },
    { META_EXTTEXTOUT, 0, &P::extTextOut },
    { META_PATBLT, 12, &P::patBlt },
    { META_BITBLT, 0, &P::bitBlt },
    { META_STRETCHBLT, 0, &P::stretchBlt },
    { META_DIBBITBLT, 0, &P::dibBitBlt },
    { META_DIBSTRETCHBLT, 0, &P::dibStretchBlt },
    { META_STRETCHDIB, 22, &P::stretchDib },
    { META_SETDIBTODEV, 18, &P::setDibToDevice },
});

} // namespace

DecodeResult decodeWmf(const DecodeRequest& request)
{
    return WmfParser(request.bytes).parse();
}

} // namespace quorvel
