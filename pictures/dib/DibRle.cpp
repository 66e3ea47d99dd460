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

    // Room for `count` more pixels in the current row.
    bool fits(int count) const { return std::int64_t(x_) + count <= layout_.width; }
    bool finished() const { return y_ >= layout_.height; }
    void put(std::uint8_t index)
    {
        if (image_)
            row()[x_] = palette_[index];
        ++x_;
    }
    void endLine()
    {
        x_ = 0;
        ++y_;
    }
    bool move(int dx, int dy)
    {
        x_ += dx;
        y_ += dy;
        return x_ <= layout_.width && y_ <= layout_.height;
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
};

} // namespace

QString decodeDibRle(
    std::span<const std::uint8_t> bits, const DibLayout& layout, std::span<const QRgb> palette, QImage* image)
{
    const bool fourBit = layout.encoding == DibEncoding::Rle4;
    RleCanvas canvas(layout, palette, image);
    ByteReader reader(bits);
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
            canvas.endLine();
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            const int dx = reader.u8();
            const int dy = reader.u8();
            if (!reader.ok())
                return QStringLiteral("The compressed pixel data ends before the last row.");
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

} // namespace quorvel
