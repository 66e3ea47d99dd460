#include "cli/OutcomeLine.h"

namespace quorvel {

QString outcomeLine(const Outcome& outcome)
{
    const QString pages = outcome.pages == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(outcome.pages);
    QString line = outcome.pagesOnly ? QStringLiteral("%1 written to %2").arg(pages, outcome.where)
                                     : QStringLiteral("%1, saved to %2").arg(pages, outcome.where);
    if (outcome.skippedEntries == 1)
        line += QStringLiteral("; 1 entry skipped");
    else if (outcome.skippedEntries > 1)
        line += QStringLiteral("; %1 entries skipped").arg(outcome.skippedEntries);
    return line;
}

QString strictRefusalMessage(int skipped, const char* nothingMade)
{
    return QStringLiteral("--strict: %1 skipped; %2")
        .arg(skipped == 1 ? QStringLiteral("1 entry was") : QStringLiteral("%1 entries were").arg(skipped),
            QLatin1String(nothingMade));
}

} // namespace quorvel
