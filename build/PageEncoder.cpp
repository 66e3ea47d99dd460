// Placeholder until the page encoder lands.
#include "build/PageEncoder.h"

#include <QBuffer>

namespace quorvel {

QByteArray encodePage(const QImage& page, int)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    page.convertToFormat(QImage::Format_RGB888).save(&buffer, "PNG");
    return bytes;
}

} // namespace quorvel
