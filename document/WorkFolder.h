// The work folder of one build, DataDir/GameCode or DataDir/GameCode(n),
// and the clearing of what builds that died left in the data folder.
//
// A live build holds an advisory lock (flock) on its work folder for as long
// as it exists, so a later build can tell a dead build's folder, which it may
// remove, from a live one's, which it must not touch.
#pragma once

#include "core/UniqueFd.h"

#include <QString>
#include <QStringList>

namespace quorvel {

class WorkFolder {
public:
    // Creates and locks the folder, with the smallest free n from 1 up. Each
    // name is taken in one atomic step (a mkdir that fails when the name
    // exists), so builds running at the same time never share a folder.
    // Throws Error with the system's reason when no folder can be made.
    WorkFolder(const QString& dataDir, const QString& gameCode);
    // Removes the folder unless it was removed or kept before.
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const QString& path() const { return path_; }

    // Removes the folder tree now; false with the reason in `error` when
    // something stays.
    bool remove(QString* error = nullptr);
    // Leaves the folder where it is (a failed build shows its pages).
    void keep();

private:
    QString path_;
    UniqueFd lock_;
    bool done_ = false;
};

// Removes from `dataDir` what builds that died left: work folders (names of
// the work-folder pattern holding nothing but page files) that no live build
// locks, and the packer's temporary documents (DOCUMENT.DAT.tmp-XXXXXX).
// Call it while holding the data folder's build lock, under which no packer
// writes. Nothing else is touched; links are never followed. Returns what
// could not be removed, as messages.
QStringList removeLeftovers(const QString& dataDir);

} // namespace quorvel
