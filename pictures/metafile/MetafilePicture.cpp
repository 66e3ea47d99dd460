#include "pictures/metafile/MetafilePicture.h"

#include "pictures/Decoder.h"
#include "pictures/metafile/MetafilePlayer.h"

#include <QPainter>

namespace quorvel {

QImage MetafilePicture::render(QSize target) const
{
    QImage image(target.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    playMetafile(program_, painter, image.size());
    return image;
}

DecodeResult finishMetafile(MetafileProgram program, const MetafileBuilder& builder)
{
    if (builder.tooComplex())
        return DecodeResult::failure(QStringLiteral(
            "The metafile is too complex to draw: its records ask for more drawing work than its size allows."));
    const QString sizeError = checkRasterSize(program.nominal.width(), program.nominal.height());
    if (!sizeError.isEmpty())
        return DecodeResult::failure(sizeError);
    if (!(program.frame.width() > 0) || !(program.frame.height() > 0))
        return DecodeResult::failure(QStringLiteral("The metafile has an empty frame."));
    return DecodeResult::success(std::make_shared<MetafilePicture>(std::move(program)));
}

} // namespace quorvel
