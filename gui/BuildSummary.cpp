#include "gui/BuildSummary.h"

#include <QCoreApplication>

namespace quorvel {

QString buildSummary(int pagesMade, int entriesSkipped, const QString& savedTo, const QString& stayedIn)
{
    const QString pages = (pagesMade == 1 ? QCoreApplication::translate("BuildSummary", "%1 Seite")
                                          : QCoreApplication::translate("BuildSummary", "%1 Seiten"))
                              .arg(pagesMade);
    const QString where = savedTo.isEmpty()
        ? QCoreApplication::translate("BuildSummary", "das Dokument blieb in %1").arg(stayedIn)
        : QCoreApplication::translate("BuildSummary", "gespeichert unter %1").arg(savedTo);
    if (entriesSkipped == 0)
        return savedTo.isEmpty() ? pages + QStringLiteral("; ") + where : pages + QStringLiteral(", ") + where;
    const QString skipped
        = (entriesSkipped == 1 ? QCoreApplication::translate("BuildSummary", "%1 Eintrag übersprungen")
                               : QCoreApplication::translate("BuildSummary", "%1 Einträge übersprungen"))
              .arg(entriesSkipped);
    return QCoreApplication::translate("BuildSummary", "%1 erstellt, %2; %3").arg(pages, skipped, where);
}

} // namespace quorvel
