// Placeholder until the settings file lands.
#include "settings/Settings.h"

namespace quorvel {

void loadSettings(const QString&, Settings&) {}
void saveSettings(const QString&, const Settings&) {}
void deleteSettingsFile(const QString&) {}

QString initialFolderFor(const QString& folder)
{
    if (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        && folder.at(folder.size() - 2) != QLatin1Char(':'))
        return folder.left(folder.size() - 1);
    return folder;
}

} // namespace quorvel
