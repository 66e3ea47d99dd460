// Every change of the list as one undoable step: add, drop, delete, clear,
// move and each change of page preparation. A step holds the rows before and
// after it (a list of a few hundred small values), so undo and redo set the
// list back exactly, marks and unknown project keys included. Qt's undo stack
// keeps the steps and says whether the list differs from its saved state.
#pragma once

#include "gui/FileListBox.h"

#include <QObject>
#include <QUndoStack>
#include <functional>

namespace quorvel {

class ListHistory : public QObject {
    Q_OBJECT
public:
    explicit ListHistory(FileListBox* list, QObject* parent = nullptr);
    // The stack clears itself as it goes: nobody hears of that.
    ~ListHistory() override { stack_.disconnect(this); }

    // Changes the list to `rows` (selecting `selected`) as one step named
    // `what`; nothing when the rows stay the same. Steps of the same `what`
    // that follow one another within a moment (repeated key presses) merge
    // into one when `merge` is set.
    void change(const QString& what, const QList<ListRow>& rows, const QList<int>& selected, bool merge = false);
    // The rows with `edit` applied to the entries of the selected rows, as one step.
    void changeSelected(const QString& what, const std::function<void(Entry&)>& edit);

    QUndoStack& stack() { return stack_; }
    bool modified() const { return !stack_.isClean(); }
    // The list as it is now counts as saved (or as the start).
    void markSaved() { stack_.setClean(); }
    // Forgets every step: the list as it is now is a fresh start.
    void restart();

signals:
    // After any change of the list made through here (also undo and redo).
    void changed();

private:
    FileListBox* list_;
    QUndoStack stack_;
};

} // namespace quorvel
