// The list of source files. It reports selections made by the user (left
// click, a right click that moves the selection, arrow and page keys,
// type-ahead) and stays silent when the program changes the selection.
// Files dropped from a file manager and rows dragged inside the list are
// reported with the row they go before; Ctrl+Up/Ctrl+Down and Delete are
// reported as requests. The window decides what each does. Each row holds
// its entry as a value (with what a project file keeps beside it) and the
// mark of the last build; it shows the entry's path, a document entry with
// its page count after it, a prepared entry with "*" and what it does (and,
// after a build, what it did to which page) as tooltip, a skipped one with a
// warning mark and the reason, and one the build has a note about (a text
// file read as UTF-8) with an information mark and the note.
#pragma once

#include "core/Entry.h"
#include "project/Project.h"

#include <QListWidget>
#include <QUrl>

namespace quorvel {

struct ListRow {
    ProjectEntry entry;
    QString skipped; // why the last build skipped the entry; empty: not skipped
    QString prepared {}; // what the last build's preparation did to its pages, or why it did nothing
    QString note {}; // what the last build said about the entry besides; a skip wins

    bool operator==(const ListRow&) const = default;
};

class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);
    void keyboardSearch(const QString& search) override;

    // The entries, in list order, and the one of a row.
    EntryList entries() const;
    Entry entryAt(int row) const;
    // Every row as a value, and the list set to `rows` with `selected`
    // selected (the first of them current).
    QList<ListRow> rows() const;
    void setRows(const QList<ListRow>& rows, const QList<int>& selected = {});
    // Marks a row as skipped by the last build, with the reason; tells what
    // the last build's preparation did to it; clears all marks.
    void markSkipped(int row, const QString& reason);
    void markPrepared(int row, const QString& note);
    // Marks a row with a note of the last build that did not stop it.
    void markNoted(int row, const QString& note);
    void clearMarks();

    // The selected rows, ascending.
    QList<int> selectedRows() const;
    // Puts the items in `order` (order[newRow] = oldRow), keeping each item
    // with its icon and tooltip, and selects `selected`.
    void reorder(const QList<int>& order, const QList<int>& selected);

    // The drag format of rows dragged inside this list.
    static QString rowsMimeType();

signals:
    void userSelected();
    void urlsDropped(const QList<QUrl>& urls, int row);
    void rowsDropped(const QList<int>& rows, int row);
    void moveRequested(int step); // -1 up, +1 down
    void deleteRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The row a drop at `position` (viewport coordinates) goes before.
    int dropRow(QPoint position) const;
    // The rows a drag of this list carries; empty when it is not one.
    QList<int> draggedRows(const QMimeData* data) const;
    bool acceptsDrop(const QMimeData* data) const;

    int indicatorRow_ = -1; // where the drop line is drawn, -1 none
};

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::ListRow)
