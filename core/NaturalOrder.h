// Names in the order a file manager shows them: runs of digits compare as
// numbers (page2 before page10) and letters without regard to case. Folders,
// the command line's folders and archives' members are all ordered this way.
#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

// Negative, zero or positive as `a` sorts before, with or after `b`. Names the
// collation finds equal ("a" and "A", "x1" and "x01") fall back to comparing
// their code points, so the order is total and the same on every run.
int naturalCompare(const QString& a, const QString& b);

// Paths compared folder by folder (split at "/"), each part naturally: a
// folder's members stay together and "ch2/..." comes before "ch10/...".
int naturalPathCompare(const QString& a, const QString& b);

// Sorts names (or paths, by naturalPathCompare) in natural order.
void sortNaturally(QStringList& names);

} // namespace quorvel
