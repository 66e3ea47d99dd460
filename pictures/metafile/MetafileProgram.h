// A metafile parsed into a bounded, format-neutral list of drawing commands.
// The WMF and EMF parsers validate every record and emit commands whose
// indexes and counts are already checked, so playing them needs no trust in
// the file. Object slots are explicit: the WMF parser resolves its
// first-free-slot rule while parsing.
#pragma once

#include "pictures/metafile/MetafileMapping.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace quorvel {

// Hard limits shared by both players.
constexpr std::int64_t kMaxMetafileRecords = 1'000'000;
constexpr int kMaxMetafileObjects = 65535;
constexpr int kMaxSavedStates = 1000;
// Playing is bounded in time by a budget of work units charged while parsing.
// A unit is roughly 0.1 us of drawing at worst; the budget grows with the
// file's size, so a large file of ordinary records plays, while records that
// are cheap to store and dear to draw (fonts, clip operations) run out of it
// and the picture fails: up to 64 MiB plays in a few seconds.
constexpr std::int64_t kMetafileWorkBase = 16'000'000;
constexpr std::int64_t kMetafileWorkPerTwoBytes = 1;
inline std::int64_t metafileWorkBudget(std::size_t fileBytes)
{
    return kMetafileWorkBase + std::int64_t(fileBytes / 2) * kMetafileWorkPerTwoBytes;
}
// Decoded bitmap bytes held by one picture (4-byte pixels).
constexpr std::int64_t kMaxMetafileImageBytes = std::int64_t(256) << 20;

enum class MetaOp : std::uint8_t {
    SetMapMode, // arg0 mode
    SetWindowOrg, // arg0 x, arg1 y (also the next five)
    SetWindowExt,
    SetViewportOrg,
    SetViewportExt,
    OffsetWindowOrg,
    OffsetViewportOrg,
    ScaleWindowExt, // arg0 xNum, arg1 xDenom, arg2 yNum, arg3 yDenom
    ScaleViewportExt,
    SetWorldTransform, // first: transform index
    ModifyWorldTransform, // first: transform index, arg0 mode
    SaveDC,
    RestoreDC, // arg0: negative relative level, positive absolute level
    SetBkMode, // arg0 value (also the next five)
    SetBkColor,
    SetTextColor,
    SetTextAlign,
    SetPolyFillMode,
    SetRop2,
    CreateObject, // arg0 slot, first: object index
    SelectObject, // arg0 slot
    SelectStockObject, // arg0 stock object id
    DeleteObject, // arg0 slot
    MoveTo, // point
    LineTo, // point
    Rectangle, // two corner points
    Ellipse, // two corner points
    RoundRect, // two corner points, then corner width/height as a point
    Arc, // two corner points, start point, end point (also Chord, Pie, ArcTo)
    Chord,
    Pie,
    ArcTo,
    Polyline, // points (also the next four)
    Polygon,
    PolylineTo,
    PolyBezier,
    PolyBezierTo,
    PolyPolygon, // points; arg0 first count, arg1 polygon count (into counts)
    PolyPolyline,
    SetPixel, // point; arg0 colour
    BeginPath,
    EndPath,
    CloseFigure,
    AbortPath,
    FillPath,
    StrokePath,
    StrokeAndFillPath,
    SelectClipPath, // arg0 region mode
    IntersectClipRect, // arg0..3 left, top, right, bottom
    ExcludeClipRect,
    ResetClip,
    SetClipRects, // points: pairs of device-space corners; arg0 region mode
    PatBlt, // arg0..3 x, y, width, height; first: raster operation
    Image, // first: image index
    Text, // first: text index
    Count
};

struct MetaCommand {
    MetaOp op;
    std::int32_t arg[4] = {};
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// A pen, brush or font; other objects (palettes, regions) only take a slot.
struct MetaObject {
    enum class Kind : std::uint8_t { Other, Pen, Brush, Font };
    Kind kind = Kind::Other;
    QColor color = Qt::black;
    int style = 0; // PS_* with end cap and join bits, or BS_*
    double width = 0; // pen width in logical units; 0 = one device pixel
    int hatch = 0;
    QImage pattern; // pattern brush
    // Font
    int height = 0;
    int escapement = 0; // tenths of a degree
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    QString face;
};

struct MetaText {
    QPoint reference;
    QString text;
    std::vector<int> dx; // advance per character in logical units; empty: the font's own
    std::uint32_t options = 0; // ETO_* flags
    QRectF rect; // opaque/clip rectangle, logical
};

struct MetaImage {
    QRectF dest; // logical x, y, width, height (width/height may be negative: mirrored)
    QImage image;
    std::uint32_t rop = 0;
};

struct MetafileProgram {
    std::vector<MetaCommand> commands;
    std::vector<QPoint> points;
    std::vector<std::uint32_t> counts;
    std::vector<MetaObject> objects;
    std::vector<MetaText> texts;
    std::vector<MetaImage> images;
    std::vector<QTransform> transforms;
    int objectSlots = 0;

    // The picture's frame in device units; playing maps it onto the target.
    QRectF frame;
    QSize nominal; // pixels at 96 dpi
    // Device units per millimetre of the reference device (fixed mapping modes).
    double pixelsPerMmX = 96 / 25.4;
    double pixelsPerMmY = 96 / 25.4;
    // Mapping state before the first record.
    MetafileMapping mapping;
    // Placeable WMF: the header fixes the units, so only the scalable mapping
    // modes (isotropic, anisotropic) are taken from the records.
    bool onlyScalableMapModes = false;
};

// Appends commands and their data while keeping the totals within the limits.
class MetafileBuilder {
public:
    MetafileBuilder(MetafileProgram& program, std::size_t fileBytes)
        : program_(program)
        , budget_(metafileWorkBudget(fileBytes))
    {
    }

    void add(MetaOp op, std::int32_t a0 = 0, std::int32_t a1 = 0, std::int32_t a2 = 0, std::int32_t a3 = 0);
    void addPoints(MetaOp op, std::vector<QPoint> points, std::int32_t a0 = 0);
    void addPolyPoly(MetaOp op, std::vector<std::uint32_t> counts, std::vector<QPoint> points);
    void addObject(int slot, MetaObject object);
    void addText(MetaText text);
    void addImage(MetaImage image);
    void addTransform(MetaOp op, const QTransform& transform, std::int32_t mode = 0);
    // Room left for decoded bitmaps, in 4-byte pixels.
    std::int64_t imagePixelsLeft() const { return (kMaxMetafileImageBytes - imageBytes_) / 4; }

    // True once the drawing work passed the file's budget.
    bool tooComplex() const { return work_ > budget_; }

private:
    void charge(std::int64_t work) { work_ += work; }

    MetafileProgram& program_;
    std::int64_t budget_;
    std::int64_t work_ = 0;
    std::int64_t imageBytes_ = 0;
};

// 8-bit text in the Windows Western code page (1252), up to the first NUL.
QString textFromWindows1252(std::span<const std::uint8_t> bytes);
// UTF-16LE text, up to the first NUL.
QString textFromUtf16(std::span<const std::uint8_t> bytes);

// Record values that the player negates or takes the magnitude of are
// brought into range here, so no arithmetic on them can overflow an int.
// Escapement in tenths of a degree: one turn is 3600, so the rest keeps the angle.
inline int escapementOf(std::int32_t tenths)
{
    return int(tenths % 3600);
}
// A round rectangle's corner width or height: only its magnitude counts.
inline int cornerOf(std::int32_t size)
{
    return int(std::min<std::int64_t>(std::abs(std::int64_t(size)), INT32_MAX));
}

// COLORREF: 0x00bbggrr.
inline QColor colorFromRef(std::uint32_t ref)
{
    return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}

} // namespace quorvel
