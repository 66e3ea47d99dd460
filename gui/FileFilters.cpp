#include "gui/FileFilters.h"

#include "pictures/PictureLoader.h"
#include "project/Project.h"

#include <QCoreApplication>

namespace quorvel {

QString projectNameFilter()
{
    return QCoreApplication::translate("FileFilters", "Quorvel-Listen (*.%1)").arg(projectFileSuffix());
}

bool isProjectFile(const QString& path)
{
    return path.endsWith(QLatin1Char('.') + projectFileSuffix(), Qt::CaseInsensitive);
}

QStringList selectFilesNameFilters()
{
    QStringList filters = pictureNameFilters({ QStringLiteral("*.") + projectFileSuffix() });
    filters << projectNameFilter();
    return filters;
}

} // namespace quorvel
