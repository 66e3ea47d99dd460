// Plays a parsed metafile onto a painter with the Windows drawing model:
// object table, saved states, window/viewport mapping, world transform,
// paths and clipping.
#pragma once

#include "pictures/metafile/MetafileProgram.h"

class QPainter;

namespace quorvel {

// Draws `program` onto `painter`, whose device is `target` pixels large, with
// the program's frame stretched over the whole target. Every index in the
// program is checked again, and drawing stops once the filled area (with
// stroke lengths and clip path sizes counted as area) passes a budget of a
// few hundred target areas, so any program plays in bounded time.
void playMetafile(const MetafileProgram& program, QPainter& painter, QSize target);

} // namespace quorvel
