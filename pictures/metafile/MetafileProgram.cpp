/*
 * Appends drawing commands to a metafile program while adding up what they will cost to play, and
 * decodes byte strings into QString. Bulky data such as points, objects or images goes to the end
 * of a shared pool in the program, and the command keeps only its start index, so the pools must
 * never be reordered or shortened. Each add method also charges work units to one running total.
 * No command is refused here: the caller has to ask tooComplex() and stop.
 */
#include "pictures/metafile/MetafileProgram.h"

namespace quorvel {

namespace {

// Work units per item (see kMetafileWorkBase), measured on hostile files.
constexpr std::int64_t kWorkCommand = 1;
// Stroking a segment with antialiasing costs about half a microsecond.
constexpr std::int64_t kWorkPoint = 6;
// Each clip rectangle of a region is merged into the clip path.
constexpr std::int64_t kWorkClipCorner = 100;
// Combining clip paths; their size is charged again while playing.
constexpr std::int64_t kWorkClipOperation = 100;
constexpr std::int64_t kWorkRestore = 10;
// Setting up a font and measuring the text; a new font may need a font match.
constexpr std::int64_t kWorkText = 300;
constexpr std::int64_t kWorkCharacter = 4;
constexpr std::int64_t kWorkFont = 10'000;
// Decoded bitmap pixels, per 8.
constexpr std::int64_t kWorkPixelsPerUnit = 8;

// Fixed cost of a command, used by add() and addPoints(). The other add methods charge directly,
// so a costly operation added through these two needs its own case here.
std::int64_t commandWork(MetaOp op)
{
    switch (op) {
    case MetaOp::IntersectClipRect:
    case MetaOp::ExcludeClipRect:
    case MetaOp::SelectClipPath:
    case MetaOp::SetClipRects:
        return kWorkClipOperation;
    case MetaOp::RestoreDC:
        return kWorkRestore;
    default:
        return kWorkCommand;
    }
}

} // namespace

void MetafileBuilder::add(MetaOp op, std::int32_t a0, std::int32_t a1, std::int32_t a2, std::int32_t a3)
{
    MetaCommand command { op, { a0, a1, a2, a3 } };
    program_.commands.push_back(command);
    charge(commandWork(op));
}

void MetafileBuilder::addPoints(MetaOp op, std::vector<QPoint> points, std::int32_t a0)
{
    MetaCommand command { op, { a0 } };
    // Taken before the insert, so it is the index of the first new point.
    command.first = std::uint32_t(program_.points.size());
    command.count = std::uint32_t(points.size());
    program_.points.insert(program_.points.end(), points.begin(), points.end());
    program_.commands.push_back(command);
    // Clip rectangles arrive as corner pairs: two of them are four points and cost 100 + 4 * 100 =
    // 500 units, while a four-point polygon costs 1 + 4 * 6 = 25.
    const std::int64_t perPoint = op == MetaOp::SetClipRects ? kWorkClipCorner : kWorkPoint;
    charge(commandWork(op) + perPoint * std::int64_t(points.size()));
}

void MetafileBuilder::addPolyPoly(MetaOp op, std::vector<std::uint32_t> counts, std::vector<QPoint> points)
{
    // Two pools are addressed at once: the arguments locate the polygon sizes, first and count the
    // points. With 2 counts and 10 points already stored, sizes {3, 4} give arguments 2 and 2,
    // first 10, count 7.
    MetaCommand command { op, { std::int32_t(program_.counts.size()), std::int32_t(counts.size()) } };
    command.first = std::uint32_t(program_.points.size());
    command.count = std::uint32_t(points.size());
    program_.counts.insert(program_.counts.end(), counts.begin(), counts.end());
    program_.points.insert(program_.points.end(), points.begin(), points.end());
    program_.commands.push_back(command);
    charge(kWorkCommand + kWorkPoint * std::int64_t(points.size() + counts.size()));
}

void MetafileBuilder::addObject(int slot, MetaObject object)
{
    MetaCommand command { MetaOp::CreateObject, { slot } };
    command.first = std::uint32_t(program_.objects.size());
    // Must come before the move below, which may empty the pattern. An object without a pattern
    // has width 0 and costs one unit.
    charge(object.kind == MetaObject::Kind::Font
            ? kWorkFont
            : kWorkCommand + std::int64_t(object.pattern.width()) * object.pattern.height() / kWorkPixelsPerUnit);
    program_.objects.push_back(std::move(object));
    program_.commands.push_back(command);
}

void MetafileBuilder::addText(MetaText text)
{
    MetaCommand command { MetaOp::Text };
    command.first = std::uint32_t(program_.texts.size());
    // Charged while the string is still intact, since the move may leave it empty.
    charge(kWorkText + kWorkCharacter * text.text.size());
    program_.texts.push_back(std::move(text));
    program_.commands.push_back(command);
}

void MetafileBuilder::addImage(MetaImage image)
{
    MetaCommand command { MetaOp::Image };
    command.first = std::uint32_t(program_.images.size());
    // Widened before multiplying, so large dimensions cannot overflow an int. An 800 x 600 image
    // counts as 1,920,000 bytes and 60,001 units.
    const std::int64_t pixels = std::int64_t(image.image.width()) * image.image.height();
    // Lowers what imagePixelsLeft() reports for the next bitmap.
    imageBytes_ += pixels * 4;
    program_.images.push_back(std::move(image));
    program_.commands.push_back(command);
    charge(kWorkCommand + pixels / kWorkPixelsPerUnit);
}

void MetafileBuilder::addTransform(MetaOp op, const QTransform& transform, std::int32_t mode)
{
    MetaCommand command { op, { mode } };
    command.first = std::uint32_t(program_.transforms.size());
    program_.transforms.push_back(transform);
    program_.commands.push_back(command);
    charge(kWorkCommand);
}

QString textFromWindows1252(std::span<const std::uint8_t> bytes)
{
    // Indexed by byte - 0x80. Bytes without an assigned character keep their own value, so the
    // positions stay aligned.
    static constexpr char16_t high[32] = { 0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
        0x0160, 0x2039, 0x0152, 0x8D, 0x017D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178 };
    QString text;
    text.reserve(qsizetype(bytes.size()));
    for (std::uint8_t byte : bytes) {
        if (byte == 0)
            break;
        // Outside 0x80 to 0x9F the code page matches Unicode; 0x85 takes entry 5, 0x2026.
        text.append(QChar(byte >= 0x80 && byte < 0xA0 ? high[byte - 0x80] : char16_t(byte)));
    }
    return text;
}

QString textFromUtf16(std::span<const std::uint8_t> bytes)
{
    QString text;
    text.reserve(qsizetype(bytes.size() / 2));
    // Comparing i + 1 drops an odd last byte and handles empty input, where size() - 1 would wrap
    // around.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = char16_t(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

} // namespace quorvel
