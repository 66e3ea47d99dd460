#include "gui/FileListBox.h"

#include <QMouseEvent>

namespace quorvel {

FileListBox::FileListBox(QWidget* parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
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
