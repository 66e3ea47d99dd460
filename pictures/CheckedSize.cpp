#include "pictures/Decoder.h"

namespace quorvel {

QString checkRasterSize(std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0)
        return QStringLiteral("The picture has no pixels (%1 x %2).").arg(width).arg(height);
    if (width > kMaxPictureSide || height > kMaxPictureSide)
        return QStringLiteral("The picture is too large (%1 x %2 pixels; at most %3 on a side).")
            .arg(width)
            .arg(height)
            .arg(kMaxPictureSide);
    if (std::uint64_t(width) * std::uint64_t(height) * 4 > kMaxPictureBytes)
        return QStringLiteral("The picture is too large (%1 x %2 pixels would take more than 1 GiB).")
            .arg(width)
            .arg(height);
    return {};
}

void reserveMemory(const DecodeRequest& request, std::uint64_t bytes)
{
    if (request.reserveMemory)
        request.reserveMemory(bytes);
}

bool cancelledAfterReserving(const DecodeRequest& request, std::uint64_t bytes)
{
    reserveMemory(request, bytes);
    return request.cancelled && request.cancelled();
}

QSize bandedSize(const DecodeRequest& request, QSize size)
{
    if (!request.drawSize)
        return {};
    const QSize drawn = request.drawSize(size);
    if (drawn.isEmpty() || (drawn.width() >= size.width() && drawn.height() >= size.height()))
        return {};
    return drawn;
}

} // namespace quorvel
