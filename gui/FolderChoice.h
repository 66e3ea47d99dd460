// The three folder buttons share one handler; they are told apart by their
// object names, compared whole and case-sensitively.
#pragma once

#include <QString>

namespace quorvel {

enum class FolderKind { None, Picture, Text, Output };

FolderKind folderKindForButton(const QString& objectName);

// The prompt of the folder-browse dialog.
inline QString folderBrowsePrompt()
{
    return QStringLiteral("Select Directory");
}

} // namespace quorvel
