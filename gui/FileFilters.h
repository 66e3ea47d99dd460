// The name filters of the window's open dialogs: "Select Files" takes every
// kind of entry and saved lists, "Open List..." saved lists.
#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

// The saved lists' filter, "... (*.quorvel)".
QString projectNameFilter();

// A saved list by its name: ".quorvel" in any case.
bool isProjectFile(const QString& path);

// "Select Files": the picture dialog's filters with saved lists within "Alle"
// and in a filter of their own at the end.
QStringList selectFilesNameFilters();

} // namespace quorvel
