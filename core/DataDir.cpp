#include "core/DataDir.h"

#include <QDir>

namespace quorvel {

QString SpecialFolderPath(SpecialFolder folder)
{
    switch (folder) {
    case SpecialFolder::ApplicationData: {
        const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
        if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
            return QDir::cleanPath(xdg);
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty() || !QDir::isAbsolutePath(home))
            return QString();
        return QDir::cleanPath(home + QStringLiteral("/.local/share"));
    }
    }
    return QString();
}

QString dataDirectory()
{
    QString base = SpecialFolderPath(SpecialFolder::ApplicationData);
    if (base == QLatin1String("/"))
        base.clear();
    return base + QStringLiteral("/Quorvel");
}

} // namespace quorvel
