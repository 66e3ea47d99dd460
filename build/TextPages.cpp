// Placeholder until the text pages land.
#include "build/TextPages.h"

#include "core/Error.h"

namespace quorvel {

void Text2Pictures(const QString& path, const QString&, int&, const TextPageOptions&)
{
    throw Error(QStringLiteral("Text files are not supported yet: %1").arg(path));
}

} // namespace quorvel
