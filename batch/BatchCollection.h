// A batch build's collection: one folder per game, each named by its game
// code. The scan finds the games and says which folders it leaves out.
#pragma once

#include <QList>
#include <QString>

namespace quorvel {

struct BatchGame {
    QString code; // plain form, "SLUS00594"
    QString folder; // absolute
};

struct LeftOutFolder {
    QString folder;
    QString reason;
};

struct BatchCollection {
    QList<BatchGame> games; // in natural order of the folder names
    QList<LeftOutFolder> leftOut; // no game code, two codes, or a code an earlier folder has
};

// The collection's subfolders (not hidden ones, not files, not links to
// folders) in natural order: a folder whose name holds one game code
// (gameCodesInFolderName) is a game, unless an earlier one has that code; a
// name with two different codes is left out with both named. Throws Error when the
// collection is no readable folder.
BatchCollection scanCollection(const QString& collection);

} // namespace quorvel
