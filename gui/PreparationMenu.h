// The list menu's page preparation: prepare scans, rotate, split,
// straighten, trim, clean up, fit to width, crop and reset, each acting on
// the selected picture entries as one step of the list's history, with the
// keys the menu shows.
#pragma once

#include "core/Entry.h"

#include <QObject>
#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace quorvel {

class FileListBox;
class ListHistory;

// Whether an entry's pages can be prepared: pictures and PDFs (and archives
// of them), not text files or documents.
bool canBePrepared(const Entry& entry);

class PreparationMenu : public QObject {
    Q_OBJECT
public:
    // Adds the actions to `menu` and their keys to `window`.
    PreparationMenu(QMenu* menu, QWidget* window, FileListBox* list, ListHistory* history);

    // Enables the actions when a selected entry can be prepared.
    void updateEnabled();

private:
    QAction* add(QMenu* menu, const QString& name, const QString& text, const QKeySequence& keys,
        const std::function<void()>& run);
    // One step that edits every selected entry that can be prepared.
    void edit(const QString& what, const std::function<void(PagePreparation&)>& change);
    // Turns the selected entries (and their crops) `degrees` clockwise.
    void rotate(const QString& what, int degrees);
    void crop();

    QWidget* window_;
    FileListBox* list_;
    ListHistory* history_;
    QList<QAction*> actions_;
};

} // namespace quorvel
