#include "pages/SkipTexts.h"

#include <QCoreApplication>

namespace quorvel {

QString skippedEntryText(const QString& path, const QString& reason)
{
    return QCoreApplication::translate("SkipTexts", "übersprungen: %1: %2").arg(path, reason);
}

QString noPageMadeMessage()
{
    return QCoreApplication::translate("SkipTexts", "Keine Seite wurde erstellt: Jeder Eintrag wurde übersprungen.");
}

} // namespace quorvel
