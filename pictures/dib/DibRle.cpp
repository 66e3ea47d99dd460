#include "pictures/dib/DibRle.h"

#include "pictures/ByteReader.h"

namespace quorvel {

namespace {

class RleCanvas {
public:
    RleCanvas(const DibLayout& layout, std::span<const QRgb> palette, QImage* image)
        : layout_(layout)
        , palette_(palette)
        , image_(image)
    {
    }

    // Only stored row `row`, into `pixels`, starting at column `x`.
    void keepOneRow(int row, int x, QRgb* pixels)
    {
        onlyRow_ = row;
        x_ = x;
        y_ = row;
        rowPixels_ = pixels;
    }
    void recordStarts(std::vector<RleRowStart>* starts) { starts_ = starts; }
    void setPosition(std::size_t offset) { offset_ = offset; }

    // Room for `count` more pixels in the current row.
    bool fits(int count) const { return std::int64_t(x_) + count <= layout_.width; }
    bool finished() const { return y_ >= layout_.height || (onlyRow_ >= 0 && y_ != onlyRow_); }
    void put(std::uint8_t index)
    {
        if (rowPixels_)
            rowPixels_[x_] = palette_[index];
        else if (image_)
            row()[x_] = palette_[index];
        ++x_;
    }
    void endLine()
    {
        x_ = 0;
        ++y_;
        recordStart();
    }
    bool move(int dx, int dy)
    {
        x_ += dx;
        y_ += dy;
        if (dy > 0)
            recordStart();
        return x_ <= layout_.width && y_ <= layout_.height;
    }
    void recordStart()
    {
        if (starts_ && y_ < layout_.height)
            (*starts_)[std::size_t(y_)] = { offset_, x_ };
    }

private:
    QRgb* row() const
    {
        const int line = layout_.topDown ? y_ : layout_.height - 1 - y_;
        return reinterpret_cast<QRgb*>(image_->scanLine(line));
    }

    const DibLayout& layout_;
    std::span<const QRgb> palette_;
    QImage* image_;
    int x_ = 0;
    int y_ = 0;
    int onlyRow_ = -1;
    QRgb* rowPixels_ = nullptr;
    std::vector<RleRowStart>* starts_ = nullptr;
    std::size_t offset_ = 0; // of the next record, for recordStart
};

QString runRle(ByteReader& reader, RleCanvas& canvas, bool fourBit)
{
    const QString crossesRow = QStringLiteral("A run of the compressed bitmap crosses the end of a row.");
    while (!canvas.finished()) {
        if (reader.remaining() < 2)
            return QStringLiteral("The compressed pixel data ends before the last row.");
        const int count = reader.u8();
        const std::uint8_t value = reader.u8();
        if (count > 0) {
            // Encoded run: one index, or two alternating nibbles.
            if (!canvas.fits(count))
                return crossesRow;
            for (int i = 0; i < count; ++i)
                canvas.put(fourBit ? ((i % 2 == 0) ? value >> 4 : value & 0x0F) : value);
            continue;
        }
        if (value == 0) {
            canvas.setPosition(reader.position());
            canvas.endLine();
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            const int dx = reader.u8();
            const int dy = reader.u8();
            if (!reader.ok())
                return QStringLiteral("The compressed pixel data ends before the last row.");
            canvas.setPosition(reader.position());
            if (!canvas.move(dx, dy))
                return QStringLiteral("A delta of the compressed bitmap leaves the picture.");
        } else {
            // Absolute run of `value` indices, padded to a 16-bit boundary.
            if (!canvas.fits(value))
                return crossesRow;
            const std::size_t byteCount = fourBit ? (value + 1) / 2 : value;
            const auto literal = reader.take(byteCount);
            if (!reader.ok())
                return QStringLiteral("The compressed pixel data ends before the last row.");
            for (int i = 0; i < value; ++i)
                canvas.put(fourBit ? ((i % 2 == 0) ? literal[i / 2] >> 4 : literal[i / 2] & 0x0F) : literal[i]);
            if (byteCount % 2 != 0)
                reader.skip(std::min<std::size_t>(1, reader.remaining()));
        }
    }
    return {};
}

} // namespace

QString decodeDibRle(
    std::span<const std::uint8_t> bits, const DibLayout& layout, std::span<const QRgb> palette, QImage* image)
{
    RleCanvas canvas(layout, palette, image);
    ByteReader reader(bits);
    return runRle(reader, canvas, layout.encoding == DibEncoding::Rle4);
}

QString findDibRleRows(std::span<const std::uint8_t> bits, const DibLayout& layout, std::vector<RleRowStart>& starts)
{
    starts.assign(std::size_t(layout.height), RleRowStart {});
    RleCanvas canvas(layout, {}, nullptr);
    canvas.recordStarts(&starts);
    canvas.recordStart();
    ByteReader reader(bits);
    return runRle(reader, canvas, layout.encoding == DibEncoding::Rle4);
}

void decodeDibRleRow(std::span<const std::uint8_t> bits, const DibLayout& layout, std::span<const QRgb> palette,
    int row, const RleRowStart& start, QRgb* pixels)
{
    if (start.offset == RleRowStart::kNone)
        return;
    RleCanvas canvas(layout, palette, nullptr);
    canvas.keepOneRow(row, start.x, pixels);
    ByteReader reader(bits, start.offset);
    runRle(reader, canvas, layout.encoding == DibEncoding::Rle4);
}

} // namespace quorvel
