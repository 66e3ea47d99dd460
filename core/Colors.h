// Conversion between the platform colour encoding (ColorRef) and QColor.
#pragma once

#include "core/FontSpec.h"

#include <QColor>

namespace quorvel {

// A plain colour is 0x00BBGGRR. A negative value names a system colour by its
// lowest byte; it resolves to the running application's palette where one
// exists, else to the classic desktop defaults.
QColor colorFromRef(ColorRef ref);
ColorRef refFromColor(const QColor& color);

} // namespace quorvel
