#include "gui/FolderChoice.h"

namespace quorvel {

FolderKind folderKindForButton(const QString& objectName)
{
    if (objectName == QLatin1String("PictureDirBtn"))
        return FolderKind::Picture;
    if (objectName == QLatin1String("TextDirBtn"))
        return FolderKind::Text;
    if (objectName == QLatin1String("OutputDirBtn"))
        return FolderKind::Output;
    return FolderKind::None;
}

} // namespace quorvel
