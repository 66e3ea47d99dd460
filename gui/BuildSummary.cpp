#include "gui/BuildSummary.h"

namespace quorvel {

QString buildSummary(int pagesMade, int entriesSkipped, const QString& savedTo, const QString& stayedIn)
{
    const QString pages
        = QStringLiteral("%1 %2").arg(pagesMade).arg(pagesMade == 1 ? QStringLiteral("page") : QStringLiteral("pages"));
    const QString where = savedTo.isEmpty() ? QStringLiteral("the document stayed in %1").arg(stayedIn)
                                            : QStringLiteral("saved to %1").arg(savedTo);
    if (entriesSkipped == 0)
        return savedTo.isEmpty() ? pages + QStringLiteral("; ") + where : pages + QStringLiteral(", ") + where;
    return QStringLiteral("%1 made, %2 %3 skipped; %4")
        .arg(pages)
        .arg(entriesSkipped)
        .arg(entriesSkipped == 1 ? QStringLiteral("entry") : QStringLiteral("entries"), where);
}

} // namespace quorvel
