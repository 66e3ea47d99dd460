#include "gui/BuildSummary.h"

namespace quorvel {

QString buildSummary(int pagesMade, int entriesSkipped)
{
    return QStringLiteral("%1 %2 made, %3 %4 skipped")
        .arg(pagesMade)
        .arg(pagesMade == 1 ? QStringLiteral("page") : QStringLiteral("pages"))
        .arg(entriesSkipped)
        .arg(entriesSkipped == 1 ? QStringLiteral("entry") : QStringLiteral("entries"));
}

} // namespace quorvel
