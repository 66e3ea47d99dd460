// The list as a project file: "Open List...", "Save List", "Save List As...",
// the question before closing with unsaved changes, and the list kept in the
// data folder within a second of each change (autosave.quorvel), offered back
// at the next start when the window did not close normally.
#pragma once

#include "gui/Dialogs.h"
#include "project/Project.h"

#include <QObject>
#include <QTimer>
#include <functional>

class QWidget;

namespace quorvel {

class FileListBox;
class ListHistory;

class ProjectSession : public QObject {
    Q_OBJECT
public:
    // `takeChoices` fills a project's choices (game code, compression, text
    // look) from the window; `applyChoices` sets the window's controls from
    // the ones a project names.
    ProjectSession(QWidget* window, FileListBox* list, ListHistory* history, std::function<void(Project&)> takeChoices,
        std::function<void(const Project&)> applyChoices);

    // Opens a project: the list and the named choices are set from it, as
    // a fresh start of the history. Throws Error when it cannot be read.
    void open(const QString& path);
    // "Open List...": asks for the file first (and to save unsaved changes).
    void openChosen();
    // False when the user cancelled or the file could not be written.
    bool save();
    bool saveAs();

    // Before closing: asks whether to save unsaved changes; false when the
    // window should stay open.
    bool mayClose();
    // After a normal close: the kept list is no longer needed.
    void closed();
    // At start: offers the list kept by a window that did not close normally.
    void offerRestore();

    const QString& path() const { return path_; }

private:
    Project current() const;
    void keepSoon();
    void keepNow();

    QWidget* window_;
    FileListBox* list_;
    ListHistory* history_;
    std::function<void(Project&)> takeChoices_;
    std::function<void(const Project&)> applyChoices_;
    QString path_; // the file the list was opened from or saved to
    Project loaded_; // what was read, for the keys this version does not know
    FileDialogState dialog_;
    QTimer keep_;
};

} // namespace quorvel
