#include "gui/FileListBox.h"

#include <QMouseEvent>

namespace quorvel {

TFileListBox::TFileListBox(QWidget* parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void TFileListBox::mouseReleaseEvent(QMouseEvent* event)
{
    QListWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint()))
        emit userSelected();
}

void TFileListBox::keyPressEvent(QKeyEvent* event)
{
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    if (currentRow() != before && currentRow() >= 0)
        emit userSelected();
}

void TFileListBox::keyboardSearch(const QString& search)
{
    const int before = currentRow();
    QListWidget::keyboardSearch(search);
    if (currentRow() != before && currentRow() >= 0)
        emit userSelected();
}

} // namespace quorvel
