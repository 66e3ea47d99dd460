#include "pictures/BandedPicture.h"

namespace quorvel {

namespace {

bool hasAlpha(QImage::Format format)
{
    return format != QImage::Format_RGB32;
}

} // namespace

BandedPicture::BandedPicture(QSize size, QSize drawn, QImage::Format format)
    : size_(size)
    , format_(format)
    , resampler_(size, drawn, hasAlpha(format))
{
}

std::uint64_t BandedPicture::memoryFor(QSize size, QSize drawn)
{
    return RowResampler::memoryFor(size, drawn) + std::uint64_t(size.width()) * 8;
}

void BandedPicture::addRows(const QRgb* row, int count)
{
    const auto* bytes = reinterpret_cast<const uchar*>(row);
    if (format_ != QImage::Format_ARGB32) {
        resampler_.addRows(bytes, count);
        return;
    }
    // Premultiplied by Qt's own conversion, as RasterPicture converts a
    // whole picture.
    const QImage premultiplied
        = QImage(bytes, size_.width(), 1, QImage::Format_ARGB32).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    resampler_.addRows(premultiplied.constScanLine(0), count);
}

DecodeResult BandedPicture::finish()
{
    QImage pixels = resampler_.result();
    if (pixels.isNull())
        return DecodeResult::failure(QStringLiteral("Not enough memory to scale the picture."));
    return DecodeResult::success(std::make_shared<RasterPicture>(std::move(pixels), size_));
}

} // namespace quorvel
