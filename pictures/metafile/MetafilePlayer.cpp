// Plays a metafile program: mapping commands change the mapping, every
// other command runs its step, found through one table indexed by command.
#include "pictures/metafile/MetafilePlayer.h"

#include "pictures/metafile/MetafileGdi.h"
#include "pictures/metafile/MetafileMapping.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <span>

namespace quorvel {

using namespace gdi;

namespace {

// Filled area allowed per play, in target areas, plus a fixed allowance.
constexpr double kAreaBudgetInTargets = 256;
constexpr double kAreaBudgetBase = 16.0 * 1024 * 1024;
// Clip paths are combined by boolean operations; beyond this size further
// combining is skipped rather than slowing every draw.
constexpr int kMaxClipElements = 4096;
// Boolean operations and setting a clip path cost this many filled pixels per
// path element.
constexpr double kClipElementArea = 100;
// The widest pen QPen accepts, in its own units.
constexpr double kMaxPenWidth = 16384;

MetaObject stockObject(int id)
{
    MetaObject object;
    auto brush = [&](QColor color, int style = BS_SOLID) {
        object.kind = MetaObject::Kind::Brush;
        object.color = color;
        object.style = style;
    };
    auto pen = [&](QColor color, int style = PS_SOLID) {
        object.kind = MetaObject::Kind::Pen;
        object.color = color;
        object.style = style;
    };
    switch (id) {
    case 0:
    case 18:
        brush(Qt::white);
        break;
    case 1:
        brush(QColor(0xC0, 0xC0, 0xC0));
        break;
    case 2:
        brush(QColor(0x80, 0x80, 0x80));
        break;
    case 3:
        brush(QColor(0x40, 0x40, 0x40));
        break;
    case 4:
        brush(Qt::black);
        break;
    case 5:
        brush(Qt::black, BS_NULL);
        break;
    case 6:
        pen(Qt::white);
        break;
    case 7:
    case 19:
        pen(Qt::black);
        break;
    case 8:
        pen(Qt::black, PS_NULL);
        break;
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
        object.kind = MetaObject::Kind::Font;
        break;
    default:
        break;
    }
    return object;
}

struct DcState {
    MetafileMapping mapping;
    QTransform world;
    MetaObject pen = stockObject(7);
    MetaObject brush = stockObject(0);
    MetaObject font = stockObject(13);
    int bkMode = OPAQUE;
    QColor bkColor = Qt::white;
    QColor textColor = Qt::black;
    int textAlign = 0;
    int polyFillMode = ALTERNATE;
    int rop2 = R2_COPYPEN;
    QPointF position;
    std::optional<QPainterPath> clip; // target pixels
};

bool finiteTransform(const QTransform& t)
{
    const double values[] = { t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy() };
    for (double v : values)
        if (!std::isfinite(v) || std::abs(v) > 1e12)
            return false;
    return std::abs(t.determinant()) > 1e-18 && t.m13() == 0 && t.m23() == 0;
}

class Player {
public:
    Player(const MetafileProgram& program, QPainter& painter, QSize target)
        : program_(program)
        , painter_(painter)
        , targetRect_(0, 0, target.width(), target.height())
        , table_(std::size_t(std::clamp(program.objectSlots, 0, kMaxMetafileObjects)))
    {
        const QRectF frame = program.frame;
        deviceToTarget_ = QTransform::fromTranslate(-frame.left(), -frame.top())
            * QTransform::fromScale(target.width() / frame.width(), target.height() / frame.height());
        deviceScale_ = std::sqrt(std::abs(deviceToTarget_.determinant()));
        areaBudget_ = kAreaBudgetInTargets * target.width() * target.height() + kAreaBudgetBase;
        dc_.mapping = program.mapping;
    }

    void play()
    {
        if (!finiteTransform(deviceToTarget_))
            return;
        painter_.setRenderHint(QPainter::Antialiasing);
        painter_.setRenderHint(QPainter::SmoothPixmapTransform);
        for (const MetaCommand& command : program_.commands) {
            if (stopped_)
                break;
            execute(command);
        }
    }

private:
    // Mapping

    QTransform pageTransform() const { return dc_.mapping.transform(program_.pixelsPerMmX, program_.pixelsPerMmY); }

    // Logical units to target pixels.
    QTransform logicalToTarget() const { return dc_.world * pageTransform() * deviceToTarget_; }

    // Sets the painter up for drawing in logical units; false when the
    // mapping is degenerate and nothing can be drawn.
    bool prepare()
    {
        const QTransform transform = logicalToTarget();
        if (!finiteTransform(transform))
            return false;
        if (clipDirty_) {
            painter_.setTransform(QTransform());
            if (dc_.clip && !chargeClip(dc_.clip->elementCount()))
                return false;
            if (dc_.clip)
                painter_.setClipPath(*dc_.clip);
            else
                painter_.setClipping(false);
            clipDirty_ = false;
        }
        painter_.setTransform(transform);
        return true;
    }

    // Counts the target area a drawing covers (plus `extra` pixels);
    // stops playing past the budget.
    bool charge(const QRectF& logicalBounds, double extra = 0)
    {
        const QRectF covered = painter_.transform().mapRect(logicalBounds.normalized()) & targetRect_;
        areaSpent_ += covered.width() * covered.height() + extra + 1;
        if (areaSpent_ > areaBudget_)
            stopped_ = true;
        return !stopped_;
    }

    bool chargeClip(int elements)
    {
        areaSpent_ += elements * kClipElementArea;
        if (areaSpent_ > areaBudget_)
            stopped_ = true;
        return !stopped_;
    }

    // Pens, brushes, fonts

    QPen currentPen() const
    {
        const MetaObject& pen = dc_.pen;
        const int style = pen.style & PS_STYLE_MASK;
        if (pen.kind != MetaObject::Kind::Pen || style == PS_NULL || dc_.rop2 == R2_NOP)
            return Qt::NoPen;
        QPen result(ropColor(pen.color));
        if (pen.width <= 0) {
            result.setCosmetic(true);
            result.setWidthF(std::clamp(deviceScale_, 1.0, kMaxPenWidth));
        } else if (pen.width <= kMaxPenWidth) {
            result.setWidthF(pen.width);
        } else {
            // QPen refuses such widths: give the width in target pixels instead.
            const double scale = std::sqrt(std::abs(painter_.transform().determinant()));
            result.setCosmetic(true);
            result.setWidthF(std::clamp(pen.width * scale, 1.0, kMaxPenWidth));
        }
        switch (style) {
        case PS_DASH:
            result.setStyle(Qt::DashLine);
            break;
        case PS_DOT:
        case PS_ALTERNATE:
            result.setStyle(Qt::DotLine);
            break;
        case PS_DASHDOT:
            result.setStyle(Qt::DashDotLine);
            break;
        case PS_DASHDOTDOT:
            result.setStyle(Qt::DashDotDotLine);
            break;
        default:
            break;
        }
        switch (pen.style & PS_ENDCAP_MASK) {
        case PS_ENDCAP_SQUARE:
            result.setCapStyle(Qt::SquareCap);
            break;
        case PS_ENDCAP_FLAT:
            result.setCapStyle(Qt::FlatCap);
            break;
        default:
            result.setCapStyle(Qt::RoundCap);
        }
        switch (pen.style & PS_JOIN_MASK) {
        case PS_JOIN_BEVEL:
            result.setJoinStyle(Qt::BevelJoin);
            break;
        case PS_JOIN_MITER:
            result.setJoinStyle(Qt::MiterJoin);
            break;
        default:
            result.setJoinStyle(Qt::RoundJoin);
        }
        return result;
    }

    QColor ropColor(QColor color) const
    {
        if (dc_.rop2 == R2_BLACK)
            return Qt::black;
        if (dc_.rop2 == R2_WHITE)
            return Qt::white;
        return color;
    }

    QBrush brushOf(const MetaObject& brush) const
    {
        if (brush.kind != MetaObject::Kind::Brush || brush.style == BS_NULL || dc_.rop2 == R2_NOP)
            return Qt::NoBrush;
        if (brush.style == BS_HATCHED) {
            static constexpr Qt::BrushStyle hatches[] = { Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern };
            const int hatch = brush.hatch >= 0 && brush.hatch < 6 ? brush.hatch : 0;
            return QBrush(ropColor(brush.color), hatches[hatch]);
        }
        if (!brush.pattern.isNull() && dc_.rop2 == R2_COPYPEN) {
            QBrush textured(brush.pattern);
            // Patterns tile in device pixels, not logical units.
            const QTransform logicalToDevice = dc_.world * pageTransform();
            if (logicalToDevice.isInvertible())
                textured.setTransform(logicalToDevice.inverted());
            return textured;
        }
        return QBrush(ropColor(brush.color));
    }

    // Drawing

    void fillAndStroke(const QPainterPath& shape, bool fill, bool stroke)
    {
        if (inPath_) {
            path_.addPath(shape);
            needMove_ = true;
            return;
        }
        if (!prepare())
            return;
        const QPen pen = stroke ? currentPen() : QPen(Qt::NoPen);
        const QBrush brush = fill ? brushOf(dc_.brush) : QBrush(Qt::NoBrush);
        if (pen.style() == Qt::NoPen && brush.style() == Qt::NoBrush)
            return;
        if (!charge(shape.controlPointRect(), pen.style() == Qt::NoPen ? 0 : strokeArea(shape, pen)))
            return;
        if (brush.style() != Qt::NoBrush && brush.style() != Qt::SolidPattern && dc_.bkMode == OPAQUE
            && dc_.brush.style == BS_HATCHED)
            painter_.fillPath(shape, dc_.bkColor);
        painter_.setPen(pen);
        painter_.setBrush(brush);
        painter_.drawPath(shape);
    }

    // Pixels a stroke touches, about: its length within the target times the
    // pen's width. A zigzag stroke costs far more than its bounding box.
    double strokeArea(const QPainterPath& shape, const QPen& pen) const
    {
        const QTransform& transform = painter_.transform();
        const double scale = std::sqrt(std::abs(transform.determinant()));
        const double width = std::max(1.0, pen.isCosmetic() ? pen.widthF() : pen.widthF() * scale);
        double length = 0;
        QPointF previous;
        for (int i = 0; i < shape.elementCount(); ++i) {
            const QPointF point = transform.map(QPointF(shape.elementAt(i)));
            if (i > 0 && !shape.elementAt(i).isMoveTo()) {
                // The part inside the target is at most the diagonal of the
                // segment's bounding box within the target.
                const QRectF inside = QRectF(previous, point).normalized() & targetRect_;
                length += std::hypot(inside.width(), inside.height());
            }
            previous = point;
        }
        return length * width;
    }

    Qt::FillRule fillRule() const { return dc_.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill; }

    std::span<const QPoint> pointsOf(const MetaCommand& command) const
    {
        if (command.first > program_.points.size() || command.count > program_.points.size() - command.first)
            return {};
        return std::span<const QPoint>(program_.points).subspan(command.first, command.count);
    }

    QRectF rectOf(std::span<const QPoint> points) const
    {
        return QRectF(QPointF(points[0]), QPointF(points[1])).normalized();
    }

    // The angle Qt's arc functions use for a point seen from the centre.
    static double angleTo(const QRectF& box, QPointF point)
    {
        const QPointF centre = box.center();
        const double w = box.width() > 0 ? box.width() : 1, h = box.height() > 0 ? box.height() : 1;
        return std::atan2(-(point.y() - centre.y()) / h, (point.x() - centre.x()) / w) * 180 / M_PI;
    }

    // An arc command's box, start angle and sweep (counter-clockwise from
    // start to end; equal points give a full ellipse).
    struct ArcShape {
        QRectF box;
        double start;
        double sweep;
    };

    std::optional<ArcShape> arcOf(const MetaCommand& command) const
    {
        const std::span<const QPoint> points = pointsOf(command);
        if (points.size() < 4)
            return std::nullopt;
        const QRectF box = rectOf(points);
        const double start = angleTo(box, points[2]);
        double sweep = angleTo(box, points[3]) - start;
        while (sweep <= 0)
            sweep += 360;
        return ArcShape { box, start, sweep };
    }

    void arc(const MetaCommand& command)
    {
        const std::optional<ArcShape> arc = arcOf(command);
        if (!arc)
            return;
        QPainterPath shape;
        shape.arcMoveTo(arc->box, arc->start);
        shape.arcTo(arc->box, arc->start, arc->sweep);
        appendOrStroke(shape);
    }

    void chord(const MetaCommand& command)
    {
        const std::optional<ArcShape> arc = arcOf(command);
        if (!arc)
            return;
        QPainterPath shape;
        shape.arcMoveTo(arc->box, arc->start);
        shape.arcTo(arc->box, arc->start, arc->sweep);
        shape.closeSubpath();
        fillAndStroke(shape, true, true);
    }

    void pie(const MetaCommand& command)
    {
        const std::optional<ArcShape> arc = arcOf(command);
        if (!arc)
            return;
        QPainterPath shape;
        shape.moveTo(arc->box.center());
        shape.arcTo(arc->box, arc->start, arc->sweep);
        shape.closeSubpath();
        fillAndStroke(shape, true, true);
    }

    // A line from the current position to the arc's start, then the arc; the
    // position moves to its end.
    void arcTo(const MetaCommand& command)
    {
        const std::optional<ArcShape> arc = arcOf(command);
        if (!arc)
            return;
        QPainterPath probe;
        probe.arcMoveTo(arc->box, arc->start);
        QPainterPath shape;
        shape.moveTo(dc_.position);
        shape.lineTo(probe.currentPosition());
        shape.arcTo(arc->box, arc->start, arc->sweep);
        dc_.position = shape.currentPosition();
        appendOrStroke(shape);
    }

    // Open figures: continue the path bracket's figure or stroke at once.
    void appendOrStroke(const QPainterPath& lines)
    {
        if (inPath_) {
            if (needMove_ || path_.elementCount() == 0) {
                path_.addPath(lines);
            } else {
                path_.connectPath(lines);
            }
            needMove_ = false;
            return;
        }
        fillAndStroke(lines, false, true);
    }

    // The figure through a command's points: from the current position when
    // it continues (and the position moves to its end), else from its first
    // point; Bezier figures take the points three at a time.
    QPainterPath figure(const MetaCommand& command, bool continues, bool bezier)
    {
        const std::span<const QPoint> points = pointsOf(command);
        if (points.empty())
            return {};
        QPainterPath lines;
        std::size_t i = 0;
        if (continues) {
            lines.moveTo(dc_.position);
        } else {
            lines.moveTo(points[0]);
            i = 1;
        }
        if (bezier) {
            for (; i + 3 <= points.size(); i += 3)
                lines.cubicTo(points[i], points[i + 1], points[i + 2]);
        } else {
            for (; i < points.size(); ++i)
                lines.lineTo(points[i]);
        }
        if (continues)
            dc_.position = lines.currentPosition();
        return lines;
    }

    void openFigure(const MetaCommand& command, bool continues, bool bezier)
    {
        const QPainterPath lines = figure(command, continues, bezier);
        if (lines.elementCount() >= 2)
            appendOrStroke(lines);
    }

    void polyline(const MetaCommand& command) { openFigure(command, false, false); }
    void polylineTo(const MetaCommand& command) { openFigure(command, true, false); }
    void polyBezier(const MetaCommand& command) { openFigure(command, false, true); }
    void polyBezierTo(const MetaCommand& command) { openFigure(command, true, true); }

    void polygon(const MetaCommand& command)
    {
        QPainterPath lines = figure(command, false, false);
        if (lines.elementCount() < 2)
            return;
        lines.closeSubpath();
        lines.setFillRule(fillRule());
        fillAndStroke(lines, true, true);
    }

    // Several figures, each through its count of the command's points; none
    // when the counts lie outside the program.
    std::optional<QPainterPath> figures(const MetaCommand& command, bool closed) const
    {
        const std::span<const QPoint> points = pointsOf(command);
        const auto firstCount = std::size_t(std::max(command.arg[0], 0));
        const auto polygons = std::size_t(std::max(command.arg[1], 0));
        if (firstCount > program_.counts.size() || polygons > program_.counts.size() - firstCount)
            return std::nullopt;
        QPainterPath shape;
        shape.setFillRule(fillRule());
        std::size_t next = 0;
        for (std::size_t p = 0; p < polygons; ++p) {
            const std::size_t count = program_.counts[firstCount + p];
            if (count > points.size() - next)
                break;
            if (count > 0) {
                shape.moveTo(points[next]);
                for (std::size_t i = 1; i < count; ++i)
                    shape.lineTo(points[next + i]);
                if (closed)
                    shape.closeSubpath();
            }
            next += count;
        }
        return shape;
    }

    void polyPolygon(const MetaCommand& command)
    {
        if (const std::optional<QPainterPath> shape = figures(command, true))
            fillAndStroke(*shape, true, true);
    }

    void polyPolyline(const MetaCommand& command)
    {
        if (const std::optional<QPainterPath> shape = figures(command, false))
            fillAndStroke(*shape, false, true);
    }

    void patBlt(const MetaCommand& command)
    {
        if (inPath_ || !prepare())
            return;
        const QRectF rect = QRectF(command.arg[0], command.arg[1], command.arg[2], command.arg[3]).normalized();
        const std::uint32_t rop = command.first;
        if (rop == DSTCOPY || rop == DSTINVERT || !charge(rect))
            return;
        QBrush brush;
        if (rop == BLACKNESS)
            brush = QBrush(Qt::black);
        else if (rop == WHITENESS)
            brush = QBrush(Qt::white);
        else
            brush = brushOf(dc_.brush);
        if (brush.style() != Qt::NoBrush)
            painter_.fillRect(rect, brush);
    }

    void image(const MetaCommand& command)
    {
        if (inPath_ || command.first >= program_.images.size() || !prepare())
            return;
        const MetaImage& picture = program_.images[command.first];
        if (picture.image.isNull() || picture.dest.width() == 0 || picture.dest.height() == 0)
            return;
        const QRectF dest = picture.dest;
        if (!charge(dest))
            return;
        painter_.save();
        painter_.translate(dest.topLeft());
        painter_.scale(dest.width() / picture.image.width(), dest.height() / picture.image.height());
        if (picture.rop == SRCAND)
            painter_.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        else if (picture.rop == SRCPAINT)
            painter_.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        else if (picture.rop == SRCINVERT)
            painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter_.drawImage(QPointF(0, 0), picture.image);
        painter_.restore();
    }

    void setPixel(const MetaCommand& command)
    {
        const std::span<const QPoint> points = pointsOf(command);
        if (points.empty() || inPath_ || !prepare())
            return;
        const QPointF at = painter_.transform().map(QPointF(points[0]));
        if (!charge(QRectF(points[0], QSizeF(1, 1))))
            return;
        painter_.save();
        painter_.resetTransform();
        painter_.fillRect(QRectF(at, QSizeF(std::max(1.0, deviceScale_), std::max(1.0, deviceScale_))),
            colorFromRef(std::uint32_t(command.arg[0])));
        painter_.restore();
    }

    void text(const MetaCommand& command)
    {
        if (inPath_ || command.first >= program_.texts.size() || !prepare())
            return;
        const MetaText& item = program_.texts[command.first];
        const QTransform toTarget = painter_.transform();
        const bool updatesPosition = dc_.textAlign & TA_UPDATECP;
        const QPointF logicalStart = updatesPosition ? dc_.position : QPointF(item.reference);

        if ((item.options & ETO_OPAQUE) && !item.rect.isNull()) {
            const QRectF box = QRectF(item.rect).normalized();
            if (!charge(box))
                return;
            painter_.fillRect(box, dc_.bkColor);
        }
        if (item.text.isEmpty())
            return;

        const double scaleX = std::hypot(toTarget.m11(), toTarget.m12());
        const std::optional<QFont> font = currentFont(std::hypot(toTarget.m21(), toTarget.m22()));
        if (!font)
            return;
        const QFontMetricsF metrics(*font);
        std::vector<double> offsets;
        const double width = advances(item, scaleX, metrics, offsets);
        const QPointF origin = alignedOrigin(width, metrics);
        const QPointF anchor = toTarget.map(logicalStart);
        const QRectF box(origin.x(), origin.y() - metrics.ascent(), std::abs(width), metrics.height());
        QTransform placement = QTransform::fromTranslate(anchor.x(), anchor.y());
        placement.rotate(-double(dc_.font.escapement) / 10);
        const QRectF covered = placement.mapRect(box) & targetRect_;
        areaSpent_ += covered.width() * covered.height() + 1;
        if (areaSpent_ > areaBudget_) {
            stopped_ = true;
            return;
        }
        drawText(item, *font, placement, box, origin, offsets);
        if (updatesPosition && scaleX > 0)
            dc_.position = logicalStart + QPointF(width / scaleX, 0);
    }

    // The selected font at its size in target pixels (`scaleY`: target
    // pixels per logical unit upwards); none when it is too small or far
    // larger than the target.
    std::optional<QFont> currentFont(double scaleY) const
    {
        const MetaObject& font = dc_.font;
        double pixels = font.height != 0 ? std::abs(double(font.height)) * scaleY : 12 * deviceScale_;
        const double limit = 4.0 * std::max(targetRect_.width(), targetRect_.height()) + 64;
        if (!(pixels >= 0.5) || pixels > limit)
            return std::nullopt;
        QFont qfont(font.face.isEmpty() ? QStringLiteral("Sans Serif") : font.face);
        qfont.setPixelSize(std::max(1, int(std::lround(pixels))));
        if (font.height > 0) {
            // A positive height is the cell height: ascent plus descent.
            const double cell = QFontMetricsF(qfont).height();
            if (cell > 0)
                qfont.setPixelSize(std::max(1, int(std::lround(std::min(pixels * pixels / cell, limit)))));
        }
        qfont.setWeight(QFont::Weight(std::clamp(font.weight == 0 ? 400 : font.weight, 100, 900)));
        qfont.setItalic(font.italic);
        qfont.setUnderline(font.underline);
        qfont.setStrikeOut(font.strikeout);
        return qfont;
    }

    // The text's width in target pixels; with the record's own advances, each
    // character's offset goes into `offsets`.
    static double advances(
        const MetaText& item, double scaleX, const QFontMetricsF& metrics, std::vector<double>& offsets)
    {
        if (item.dx.empty())
            return metrics.horizontalAdvance(item.text);
        double width = 0;
        offsets.reserve(item.dx.size());
        for (int advance : item.dx) {
            offsets.push_back(width);
            width += advance * scaleX;
        }
        return width;
    }

    // Where the text's baseline starts, relative to the reference point, by
    // the text alignment.
    QPointF alignedOrigin(double width, const QFontMetricsF& metrics) const
    {
        double x = 0;
        switch (dc_.textAlign & TA_HORIZONTAL_MASK) {
        case TA_RIGHT:
            x = -width;
            break;
        case TA_CENTER:
            x = -width / 2;
            break;
        default:
            break;
        }
        double y = metrics.ascent();
        switch (dc_.textAlign & TA_VERTICAL_MASK) {
        case TA_BASELINE:
            y = 0;
            break;
        case TA_BOTTOM:
            y = -metrics.descent();
            break;
        default:
            break;
        }
        return QPointF(x, y);
    }

    void drawText(const MetaText& item, const QFont& font, const QTransform& placement, const QRectF& box,
        QPointF origin, const std::vector<double>& offsets)
    {
        painter_.save();
        if (item.options & ETO_CLIPPED)
            painter_.setClipRect(QRectF(item.rect).normalized(), Qt::IntersectClip);
        painter_.setTransform(placement);
        if (dc_.bkMode == OPAQUE && !(item.options & ETO_OPAQUE))
            painter_.fillRect(box, dc_.bkColor);
        painter_.setFont(font);
        painter_.setPen(dc_.textColor);
        if (offsets.empty()) {
            painter_.drawText(origin, item.text);
        } else {
            for (qsizetype i = 0; i < item.text.size() && std::size_t(i) < offsets.size(); ++i)
                painter_.drawText(QPointF(origin.x() + offsets[std::size_t(i)], origin.y()), QString(item.text[i]));
        }
        painter_.restore();
    }

    // Clipping

    void combineClip(QPainterPath region, int mode)
    {
        if (mode == RGN_COPY) {
            dc_.clip = region;
        } else {
            QPainterPath current;
            if (dc_.clip) {
                current = *dc_.clip;
            } else {
                current.addRect(targetRect_);
            }
            if (current.elementCount() + region.elementCount() > kMaxClipElements
                || !chargeClip(current.elementCount() + region.elementCount()))
                return;
            switch (mode) {
            case RGN_AND:
                current = current.intersected(region);
                break;
            case RGN_OR:
                current = current.united(region);
                break;
            case RGN_XOR:
                current = current.united(region).subtracted(current.intersected(region));
                break;
            case RGN_DIFF:
                current = current.subtracted(region);
                break;
            default:
                return;
            }
            dc_.clip = current;
        }
        clipDirty_ = true;
    }

    void clipRect(const MetaCommand& command, int mode)
    {
        const QTransform transform = logicalToTarget();
        if (!finiteTransform(transform))
            return;
        const QRectF rect
            = QRectF(QPointF(command.arg[0], command.arg[1]), QPointF(command.arg[2], command.arg[3])).normalized();
        QPainterPath region;
        region.addPolygon(transform.map(QPolygonF(rect)));
        region.closeSubpath();
        combineClip(region, mode);
    }

    void setClipRects(const MetaCommand& command)
    {
        const std::span<const QPoint> points = pointsOf(command);
        QPainterPath region;
        for (std::size_t i = 0; i + 1 < points.size(); i += 2)
            region.addRect(deviceToTarget_.mapRect(QRectF(QPointF(points[i]), QPointF(points[i + 1])).normalized()));
        if (command.arg[0] == RGN_COPY && region.isEmpty()) {
            dc_.clip.reset();
            clipDirty_ = true;
            return;
        }
        if (chargeClip(region.elementCount()))
            combineClip(region.simplified(), command.arg[0]);
    }

    void clipPath(int mode)
    {
        const QTransform transform = logicalToTarget();
        if (finiteTransform(transform)) {
            QPainterPath region = transform.map(path_);
            region.setFillRule(fillRule());
            if (chargeClip(region.elementCount()))
                combineClip(region.simplified(), mode);
        }
        path_ = QPainterPath();
    }

    void pathOperation(bool fill, bool stroke)
    {
        if (inPath_)
            return;
        QPainterPath shape = path_;
        shape.setFillRule(fillRule());
        path_ = QPainterPath();
        fillAndStroke(shape, fill, stroke);
    }

    // State

    void restoreDC(const MetaCommand& command)
    {
        const int level = command.arg[0];
        // Negative: relative to the current depth; positive: an absolute depth.
        const int depth = int(saved_.size());
        const int target = level < 0 ? depth + level : level - 1;
        if (level == 0 || target < 0 || target >= depth)
            return;
        dc_ = saved_[std::size_t(target)];
        saved_.resize(std::size_t(target));
        clipDirty_ = true;
    }

    void selectObject(const MetaCommand& command)
    {
        const int slot = command.arg[0];
        if (slot < 0 || std::size_t(slot) >= table_.size() || !table_[std::size_t(slot)])
            return;
        select(*table_[std::size_t(slot)]);
    }

    void select(const MetaObject& object)
    {
        switch (object.kind) {
        case MetaObject::Kind::Pen:
            dc_.pen = object;
            break;
        case MetaObject::Kind::Brush:
            dc_.brush = object;
            break;
        case MetaObject::Kind::Font:
            dc_.font = object;
            break;
        default:
            break;
        }
    }

    void modifyWorld(const QTransform& transform, int mode)
    {
        QTransform result = dc_.world;
        switch (mode) {
        case MWT_IDENTITY:
            result = QTransform();
            break;
        case MWT_LEFTMULTIPLY:
            result = transform * dc_.world;
            break;
        case MWT_RIGHTMULTIPLY:
            result = dc_.world * transform;
            break;
        case MWT_SET:
            result = transform;
            break;
        default:
            return;
        }
        if (finiteTransform(result))
            dc_.world = result;
    }

    // Mapping commands change the mapping; every other command runs its step.
    void execute(const MetaCommand& command)
    {
        if (dc_.mapping.apply(command, program_.onlyScalableMapModes))
            return;
        const auto op = std::size_t(command.op);
        if (op < kSteps.size() && kSteps[op] != nullptr)
            (this->*kSteps[op])(command);
    }

    using P = Player;
    using Step = void (Player::*)(const MetaCommand&);
    struct Entry {
        MetaOp op;
        Step step;
    };
    static const std::array<Step, std::size_t(MetaOp::Count)> kSteps; // indexed by command

    static constexpr std::array<Step, std::size_t(MetaOp::Count)> indexed(std::initializer_list<Entry> entries)
    {
        std::array<Step, std::size_t(MetaOp::Count)> steps {};
        for (const Entry& entry : entries)
            steps[std::size_t(entry.op)] = entry.step;
        return steps;
    }

    // Steps: one per command that is not a mapping command.

    void setWorldTransform(const MetaCommand& command)
    {
        if (command.first < program_.transforms.size())
            modifyWorld(program_.transforms[command.first], MWT_SET);
    }

    void modifyWorldTransform(const MetaCommand& command)
    {
        if (command.first < program_.transforms.size())
            modifyWorld(program_.transforms[command.first], command.arg[0]);
    }

    void saveDC(const MetaCommand&)
    {
        if (saved_.size() < std::size_t(kMaxSavedStates))
            saved_.push_back(dc_);
    }

    void setBkMode(const MetaCommand& command)
    {
        if (command.arg[0] == TRANSPARENT || command.arg[0] == OPAQUE)
            dc_.bkMode = command.arg[0];
    }

    void setBkColor(const MetaCommand& command) { dc_.bkColor = colorFromRef(std::uint32_t(command.arg[0])); }
    void setTextColor(const MetaCommand& command) { dc_.textColor = colorFromRef(std::uint32_t(command.arg[0])); }
    void setTextAlign(const MetaCommand& command) { dc_.textAlign = command.arg[0]; }

    void setPolyFillMode(const MetaCommand& command)
    {
        if (command.arg[0] == ALTERNATE || command.arg[0] == WINDING)
            dc_.polyFillMode = command.arg[0];
    }

    void setRop2(const MetaCommand& command)
    {
        if (command.arg[0] >= 1 && command.arg[0] <= 16)
            dc_.rop2 = command.arg[0];
    }

    void createObject(const MetaCommand& command)
    {
        const int slot = command.arg[0];
        if (slot >= 0 && std::size_t(slot) < table_.size() && command.first < program_.objects.size())
            table_[std::size_t(slot)] = program_.objects[command.first];
    }

    void selectStockObject(const MetaCommand& command) { select(stockObject(command.arg[0])); }

    void deleteObject(const MetaCommand& command)
    {
        const int slot = command.arg[0];
        if (slot >= 0 && std::size_t(slot) < table_.size())
            table_[std::size_t(slot)].reset();
    }

    void moveTo(const MetaCommand& command)
    {
        const std::span<const QPoint> points = pointsOf(command);
        if (points.empty())
            return;
        dc_.position = points[0];
        if (inPath_) {
            path_.moveTo(dc_.position);
            needMove_ = false;
        }
    }

    void lineTo(const MetaCommand& command)
    {
        const std::span<const QPoint> points = pointsOf(command);
        if (points.empty())
            return;
        QPainterPath line(dc_.position);
        line.lineTo(points[0]);
        dc_.position = points[0];
        appendOrStroke(line);
    }

    void rectangle(const MetaCommand& command)
    {
        const std::span<const QPoint> points = pointsOf(command);
        if (points.size() < 2)
            return;
        QPainterPath shape;
        shape.addRect(rectOf(points));
        fillAndStroke(shape, true, true);
    }

    void ellipse(const MetaCommand& command)
    {
        const std::span<const QPoint> points = pointsOf(command);
        if (points.size() < 2)
            return;
        QPainterPath shape;
        shape.addEllipse(rectOf(points));
        fillAndStroke(shape, true, true);
    }

    // The third point holds the corner ellipse's width and height.
    void roundRect(const MetaCommand& command)
    {
        const std::span<const QPoint> points = pointsOf(command);
        if (points.size() < 2)
            return;
        QPainterPath shape;
        if (points.size() >= 3)
            shape.addRoundedRect(
                rectOf(points), std::abs(double(points[2].x())) / 2, std::abs(double(points[2].y())) / 2);
        fillAndStroke(shape, true, true);
    }

    void beginPath(const MetaCommand&)
    {
        path_ = QPainterPath();
        inPath_ = true;
        needMove_ = true;
    }

    void endPath(const MetaCommand&) { inPath_ = false; }

    void closeFigure(const MetaCommand&)
    {
        if (inPath_ && path_.elementCount() > 0) {
            path_.closeSubpath();
            needMove_ = true;
        }
    }

    void abortPath(const MetaCommand&)
    {
        inPath_ = false;
        path_ = QPainterPath();
    }

    void fillPath(const MetaCommand&) { pathOperation(true, false); }
    void strokePath(const MetaCommand&) { pathOperation(false, true); }
    void strokeAndFillPath(const MetaCommand&) { pathOperation(true, true); }

    void selectClipPath(const MetaCommand& command)
    {
        if (!inPath_)
            clipPath(command.arg[0]);
    }

    void intersectClipRect(const MetaCommand& command) { clipRect(command, RGN_AND); }
    void excludeClipRect(const MetaCommand& command) { clipRect(command, RGN_DIFF); }

    void resetClip(const MetaCommand&)
    {
        dc_.clip.reset();
        clipDirty_ = true;
    }

    const MetafileProgram& program_;
    QPainter& painter_;
    QRectF targetRect_;
    QTransform deviceToTarget_;
    double deviceScale_ = 1;
    double areaBudget_ = 0;
    double areaSpent_ = 0;
    bool stopped_ = false;
    std::vector<std::optional<MetaObject>> table_;
    std::vector<DcState> saved_;
    DcState dc_;
    bool clipDirty_ = true;
    bool inPath_ = false;
    bool needMove_ = true;
    QPainterPath path_; // logical units
};

// The step table: the step of each command that is not a mapping command.
constinit const std::array<Player::Step, std::size_t(MetaOp::Count)> Player::kSteps = indexed({
    { MetaOp::SetWorldTransform, &P::setWorldTransform },
    { MetaOp::ModifyWorldTransform, &P::modifyWorldTransform },
    { MetaOp::SaveDC, &P::saveDC },
    { MetaOp::RestoreDC, &P::restoreDC },
    { MetaOp::SetBkMode, &P::setBkMode },
    { MetaOp::SetBkColor, &P::setBkColor },
    { MetaOp::SetTextColor, &P::setTextColor },
    { MetaOp::SetTextAlign, &P::setTextAlign },
    { MetaOp::SetPolyFillMode, &P::setPolyFillMode },
    { MetaOp::SetRop2, &P::setRop2 },
    { MetaOp::CreateObject, &P::createObject },
    { MetaOp::SelectObject, &P::selectObject },
    { MetaOp::SelectStockObject, &P::selectStockObject },
    { MetaOp::DeleteObject, &P::deleteObject },
    { MetaOp::MoveTo, &P::moveTo },
    { MetaOp::LineTo, &P::lineTo },
    { MetaOp::Rectangle, &P::rectangle },
    { MetaOp::Ellipse, &P::ellipse },
    { MetaOp::RoundRect, &P::roundRect },
    { MetaOp::Arc, &P::arc },
    { MetaOp::Chord, &P::chord },
    { MetaOp::Pie, &P::pie },
    { MetaOp::ArcTo, &P::arcTo },
    { MetaOp::Polyline, &P::polyline },
    { MetaOp::Polygon, &P::polygon },
    { MetaOp::PolylineTo, &P::polylineTo },
    { MetaOp::PolyBezier, &P::polyBezier },
    { MetaOp::PolyBezierTo, &P::polyBezierTo },
    { MetaOp::PolyPolygon, &P::polyPolygon },
    { MetaOp::PolyPolyline, &P::polyPolyline },
    { MetaOp::SetPixel, &P::setPixel },
    { MetaOp::BeginPath, &P::beginPath },
    { MetaOp::EndPath, &P::endPath },
    { MetaOp::CloseFigure, &P::closeFigure },
    { MetaOp::AbortPath, &P::abortPath },
    { MetaOp::FillPath, &P::fillPath },
    { MetaOp::StrokePath, &P::strokePath },
    { MetaOp::StrokeAndFillPath, &P::strokeAndFillPath },
    { MetaOp::SelectClipPath, &P::selectClipPath },
    { MetaOp::IntersectClipRect, &P::intersectClipRect },
    { MetaOp::ExcludeClipRect, &P::excludeClipRect },
    { MetaOp::ResetClip, &P::resetClip },
    { MetaOp::SetClipRects, &P::setClipRects },
    { MetaOp::PatBlt, &P::patBlt },
    { MetaOp::Image, &P::image },
    { MetaOp::Text, &P::text },
});

} // namespace

void playMetafile(const MetafileProgram& program, QPainter& painter, QSize target)
{
    if (target.isEmpty() || !(program.frame.width() > 0) || !(program.frame.height() > 0))
        return;
    Player(program, painter, target).play();
}

} // namespace quorvel
