// Feeds arbitrary bytes to the orientation readers, as a JPEG file and as a
// bare TIFF-structured block, then turns a small picture (its size from the
// first bytes) by the orientation read.
#include "pictures/ExifOrientation.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvel;
    const auto bytes = std::span(data, size);
    const int fromJpeg = jpegOrientation(bytes);
    const int fromTiff = tiffOrientation(bytes);
    if (fromJpeg < 1 || fromJpeg > 8 || fromTiff < 1 || fromTiff > 8)
        std::abort();
    if (size < 2)
        return 0;
    const QSize stored(1 + data[0] % 37, 1 + data[1] % 23);
    QImage image(stored, QImage::Format_RGB32);
    for (int y = 0; y < stored.height(); ++y) {
        for (int x = 0; x < stored.width(); ++x)
            image.setPixel(x, y, qRgb(x, y, 0));
    }
    const int orientation = fromJpeg != kUpright ? fromJpeg : fromTiff;
    const QImage upright = uprightImage(image, orientation);
    if (upright.size() != uprightSize(stored, orientation))
        std::abort();
    // Every pixel lands once: the corners hold the stored corners.
    int corners = 0;
    for (const QPoint at : { QPoint(0, 0), QPoint(upright.width() - 1, upright.height() - 1) }) {
        const QRgb pixel = upright.pixel(at);
        corners += (qRed(pixel) == 0 || qRed(pixel) == stored.width() - 1)
            && (qGreen(pixel) == 0 || qGreen(pixel) == stored.height() - 1);
    }
    if (corners != 2)
        std::abort();
    return 0;
}
