#include "gui/FileListBox.h"

#include "pages/DocumentInput.h"

#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

namespace quorvel {

namespace {

// Shows a document entry as "PATH (N pages)"; the item's text stays its path.
class EntryTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale&) const override
    {
        return entryListText(value.toString());
    }
};

} // namespace

FileListBox::FileListBox(QWidget* parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false); // the drop line is drawn here, between rows only
    setItemDelegate(new EntryTextDelegate(this));
}

QString FileListBox::rowsMimeType()
{
    return QStringLiteral("application/x-quorvel-list-rows");
}

namespace {

constexpr int kRowRole = Qt::UserRole + 1;

// What the entry's preparation does, and what it did in the last build.
QString prepared(const ListRow& row)
{
    const Entry& entry = row.entry.entry;
    QStringList lines;
    if (!entry.preparation.isEmpty())
        lines << describePreparation(entry.preparation);
    if (!row.prepared.isEmpty())
        lines << row.prepared;
    return lines.join(QLatin1Char('\n'));
}

// The item's text is the entry's path, with "*" after it when it is prepared.
void showRow(QListWidgetItem& item, const ListRow& row)
{
    const Entry& entry = row.entry.entry;
    item.setData(kRowRole, QVariant::fromValue(row));
    item.setText(entry.preparation.isEmpty() ? entry.path : entry.path + QStringLiteral(" *"));
    QStyle* style = item.listWidget()->style();
    if (!row.skipped.isEmpty()) {
        item.setIcon(style->standardIcon(QStyle::SP_MessageBoxWarning));
        item.setToolTip(row.skipped);
    } else if (!row.note.isEmpty()) {
        item.setIcon(style->standardIcon(QStyle::SP_MessageBoxInformation));
        const QString done = prepared(row);
        item.setToolTip(done.isEmpty() ? row.note : row.note + QLatin1Char('\n') + done);
    } else {
        item.setIcon(QIcon());
        item.setToolTip(prepared(row));
    }
}

// An item put in by QListWidget's own calls holds no row: its text is the path.
ListRow rowOf(const QListWidgetItem* item)
{
    if (!item)
        return {};
    const QVariant row = item->data(kRowRole);
    if (row.isValid())
        return row.value<ListRow>();
    ListRow plain;
    plain.entry.entry.path = item->text();
    return plain;
}

} // namespace

EntryList FileListBox::entries() const
{
    EntryList list;
    list.reserve(count());
    for (int row = 0; row < count(); ++row)
        list << entryAt(row);
    return list;
}

Entry FileListBox::entryAt(int row) const
{
    return rowOf(item(row)).entry.entry;
}

QList<ListRow> FileListBox::rows() const
{
    QList<ListRow> list;
    list.reserve(count());
    for (int row = 0; row < count(); ++row)
        list << rowOf(item(row));
    return list;
}

void FileListBox::setRows(const QList<ListRow>& rows, const QList<int>& selected)
{
    // Items that stay are reused, so a long list changes cheaply.
    while (count() > rows.size())
        delete takeItem(count() - 1);
    for (int row = 0; row < rows.size(); ++row) {
        if (row >= count())
            addItem(new QListWidgetItem);
        if (rowOf(item(row)) != rows[row] || item(row)->text().isEmpty())
            showRow(*item(row), rows[row]);
    }
    QItemSelection selection;
    for (const int row : selected) {
        if (row >= 0 && row < count())
            selection.select(model()->index(row, 0), model()->index(row, 0));
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!selected.isEmpty() && selected.first() < count())
        setCurrentRow(selected.first(), QItemSelectionModel::Current);
}

void FileListBox::markSkipped(int row, const QString& reason)
{
    if (QListWidgetItem* it = item(row)) {
        ListRow value = rowOf(it);
        value.skipped = reason;
        showRow(*it, value);
    }
}

void FileListBox::markPrepared(int row, const QString& note)
{
    if (QListWidgetItem* it = item(row)) {
        ListRow value = rowOf(it);
        value.prepared = note;
        showRow(*it, value);
    }
}

void FileListBox::markNoted(int row, const QString& note)
{
    if (QListWidgetItem* it = item(row)) {
        ListRow value = rowOf(it);
        value.note = note;
        showRow(*it, value);
    }
}

void FileListBox::clearMarks()
{
    for (int row = 0; row < count(); ++row) {
        ListRow value = rowOf(item(row));
        if (!value.skipped.isEmpty() || !value.note.isEmpty() || !value.prepared.isEmpty()) {
            value.skipped.clear();
            value.note.clear();
            value.prepared.clear();
            showRow(*item(row), value);
        }
    }
}

QList<int> FileListBox::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void FileListBox::reorder(const QList<int>& order, const QList<int>& selected)
{
    // Only the rows from the first to the last that change are taken out:
    // a move in a long list stays cheap.
    int first = 0;
    int last = int(order.size()) - 1;
    while (first <= last && order[first] == first)
        ++first;
    while (last >= first && order[last] == last)
        --last;
    QList<QListWidgetItem*> items(last - first + 1);
    for (int row = last; row >= first; --row)
        items[row - first] = takeItem(row);
    for (int row = first; row <= last; ++row)
        insertItem(row, items[order[row] - first]);
    QItemSelection selection;
    for (const int row : selected)
        selection.select(model()->index(row, 0), model()->index(row, 0));
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!selected.isEmpty())
        setCurrentRow(selected.first(), QItemSelectionModel::Current);
}

void FileListBox::mousePressEvent(QMouseEvent* event)
{
    // A right click selects on press, before its context menu opens.
    const int before = currentRow();
    QListWidget::mousePressEvent(event);
    if (event->button() == Qt::RightButton && currentRow() != before && currentRow() >= 0)
        emit userSelected();
}

void FileListBox::mouseReleaseEvent(QMouseEvent* event)
{
    QListWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint()))
        emit userSelected();
}

void FileListBox::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        emit moveRequested(event->key() == Qt::Key_Up ? -1 : 1);
        return;
    }
    if (modifiers == Qt::NoModifier && event->key() == Qt::Key_Delete) {
        emit deleteRequested();
        return;
    }
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    if (currentRow() != before && currentRow() >= 0)
        emit userSelected();
}

void FileListBox::keyboardSearch(const QString& search)
{
    const int before = currentRow();
    QListWidget::keyboardSearch(search);
    if (currentRow() != before && currentRow() >= 0)
        emit userSelected();
}

QStringList FileListBox::mimeTypes() const
{
    return { rowsMimeType(), QStringLiteral("text/uri-list") };
}

QMimeData* FileListBox::mimeData(const QList<QListWidgetItem*>& items) const
{
    // The rows, marked with this list, so another list's drag is no move here.
    QStringList rows { QString::number(reinterpret_cast<quintptr>(this)) };
    for (QListWidgetItem* item : items)
        rows << QString::number(row(item));
    auto* data = new QMimeData;
    data->setData(rowsMimeType(), rows.join(QLatin1Char(',')).toLatin1());
    return data;
}

void FileListBox::startDrag(Qt::DropActions)
{
    const QList<QListWidgetItem*> items = selectedItems();
    if (items.isEmpty())
        return;
    // The drop moves the rows itself; nothing is removed when the drag ends.
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeData(items));
    drag->exec(Qt::MoveAction);
}

QList<int> FileListBox::draggedRows(const QMimeData* data) const
{
    if (!data || !data->hasFormat(rowsMimeType()))
        return {};
    const QList<QByteArray> parts = data->data(rowsMimeType()).split(',');
    if (parts.isEmpty() || parts.first().toULongLong() != reinterpret_cast<quintptr>(this))
        return {};
    QList<int> rows;
    for (qsizetype i = 1; i < parts.size(); ++i)
        rows << parts[i].toInt();
    return rows;
}

bool FileListBox::acceptsDrop(const QMimeData* data) const
{
    return data && (data->hasUrls() || !draggedRows(data).isEmpty());
}

int FileListBox::dropRow(QPoint position) const
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return count();
    const QRect rect = visualRect(index);
    return position.y() > rect.center().y() ? index.row() + 1 : index.row();
}

void FileListBox::dragEnterEvent(QDragEnterEvent* event)
{
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(draggedRows(event->mimeData()).isEmpty() ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void FileListBox::dragMoveEvent(QDragMoveEvent* event)
{
    QListWidget::dragMoveEvent(event); // scrolls a long list near its edges; the answer is given below
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(draggedRows(event->mimeData()).isEmpty() ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
    const int row = dropRow(event->position().toPoint());
    if (row != indicatorRow_) {
        indicatorRow_ = row;
        viewport()->update();
    }
}

void FileListBox::dragLeaveEvent(QDragLeaveEvent* event)
{
    indicatorRow_ = -1;
    viewport()->update();
    event->accept();
}

void FileListBox::dropEvent(QDropEvent* event)
{
    indicatorRow_ = -1;
    viewport()->update();
    const QMimeData* data = event->mimeData();
    const int row = dropRow(event->position().toPoint());
    if (const QList<int> rows = draggedRows(data); !rows.isEmpty()) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        emit rowsDropped(rows, row);
        return;
    }
    if (data && data->hasUrls()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        emit urlsDropped(data->urls(), row);
        return;
    }
    event->ignore();
}

void FileListBox::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    if (indicatorRow_ < 0)
        return;
    // A line between the rows where the drop goes.
    int y = 0;
    if (indicatorRow_ < count())
        y = visualRect(model()->index(indicatorRow_, 0)).top();
    else if (count() > 0)
        y = visualRect(model()->index(count() - 1, 0)).bottom() + 1;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(0, y, viewport()->width(), y);
}

} // namespace quorvel
