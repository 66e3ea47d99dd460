#include "gui/FileListBox.h"

#include "pages/DocumentInput.h"

#include <QMouseEvent>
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
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new EntryTextDelegate(this));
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

} // namespace quorvel
