#include "pictures/SharpResample.h"

#include "pictures/Resample.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quorvel {

double sharpenAmount(double factor)
{
    if (factor < kSharpenFrom)
        return 0.0;
    // Full strength from a reduction by half on: by then a stroke of one
    // source pixel is a faint half of a target pixel.
    return kSharpenMost * std::min(1.0, (factor - kSharpenFrom) / (2.0 - kSharpenFrom));
}

QImage resampleSharp(const QImage& source, QSize target)
{
    QImage scaled = resampleImage(source, target);
    if (scaled.isNull() || target.isEmpty())
        return scaled;
    const double factor = std::max(double(source.width()) / target.width(), double(source.height()) / target.height());
    if (const double amount = sharpenAmount(factor); amount > 0.0)
        unsharpMask(scaled, amount);
    return scaled;
}

void unsharpMask(QImage& image, double amount)
{
    const int width = image.width();
    const int height = image.height();
    if (width < 1 || height < 1 || amount <= 0.0)
        return;
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    const std::size_t rowBytes = std::size_t(width) * 4;
    // Three source rows at a time (the edges repeat), blurred across first:
    // weights 1 2 1 in each direction, 16 in all.
    std::vector<std::uint8_t> rows(3 * rowBytes);
    std::vector<std::uint16_t> across(3 * rowBytes);
    const auto load = [&](int y, int slot) {
        const std::uint8_t* in = image.constScanLine(std::clamp(y, 0, height - 1));
        std::uint8_t* kept = &rows[std::size_t(slot) * rowBytes];
        std::memcpy(kept, in, rowBytes);
        std::uint16_t* sum = &across[std::size_t(slot) * rowBytes];
        for (int x = 0; x < width; ++x) {
            const std::size_t left = std::size_t(std::max(x - 1, 0)) * 4;
            const std::size_t right = std::size_t(std::min(x + 1, width - 1)) * 4;
            const std::size_t at = std::size_t(x) * 4;
            for (int c = 0; c < 4; ++c)
                sum[at + std::size_t(c)] = std::uint16_t(
                    kept[left + std::size_t(c)] + 2 * kept[at + std::size_t(c)] + kept[right + std::size_t(c)]);
        }
    };
    const int gain = int(amount * 256.0 + 0.5); // fixed point, 8 bits
    load(-1, 0);
    load(0, 1);
    for (int y = 0; y < height; ++y) {
        // Row r is kept in slot (r + 1) % 3; row y - 2's slot takes row y + 1.
        load(y + 1, (y + 2) % 3);
        const std::uint16_t* up = &across[std::size_t(y % 3) * rowBytes];
        const std::uint16_t* mid = &across[std::size_t((y + 1) % 3) * rowBytes];
        const std::uint16_t* down = &across[std::size_t((y + 2) % 3) * rowBytes];
        const std::uint8_t* original = &rows[std::size_t((y + 1) % 3) * rowBytes];
        std::uint8_t* out = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const std::size_t at = std::size_t(x) * 4;
            int value[4];
            for (int c = 0; c < 4; ++c) {
                const int pixel = original[at + std::size_t(c)];
                const int blurred = up[at + std::size_t(c)] + 2 * mid[at + std::size_t(c)] + down[at + std::size_t(c)];
                // pixel + gain * (pixel - blurred / 16), rounded.
                const int detail = pixel * 16 - blurred;
                value[c] = std::clamp(pixel + (detail * gain + (detail >= 0 ? 2048 : -2048)) / 4096, 0, 255);
            }
            if (premultiplied) {
                for (int c = 0; c < 3; ++c)
                    value[c] = std::min(value[c], value[3]);
            } else {
                value[3] = 255;
            }
            for (int c = 0; c < 4; ++c)
                out[at + std::size_t(c)] = std::uint8_t(value[c]);
        }
    }
}

} // namespace quorvel
