// The page-file encoder: signature, IHDR (480 x height, 8-bit RGB, no
// interlace), IDAT chunks of 65535 bytes with the rest in the last, IEND and
// nothing else; every scanline filtered with Sub; one zlib stream from
// deflate at the given level with the default window, memory level and
// strategy. Written on zlib directly because libpng would pick its own chunk
// sizes and add nothing we need.
#pragma once

#include <QByteArray>
#include <QImage>

namespace quorvel {

// Encodes `page` (any format; alpha is dropped, colours taken unchanged) at
// deflate level 1..9.
QByteArray encodePage(const QImage& page, int level);

} // namespace quorvel
