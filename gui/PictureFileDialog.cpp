#include "gui/PictureFileDialog.h"

#include "core/Error.h"
#include "gui/PreviewGeometry.h"
#include "pages/DocumentInput.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTreeView>

namespace quorvel {

namespace {
constexpr int kPaneSize = 200;
}

PictureFileDialog::PictureFileDialog(QWidget* parent, bool withPreview)
    : QFileDialog(parent)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setSizeGripEnabled(true);
    // Room for a folder's name and the list's columns without scrolling
    // sideways, within the screen.
    if (const QScreen* shown = parent ? parent->screen() : QGuiApplication::primaryScreen())
        resize(QSize(900, 560).boundedTo(shown->availableSize() * 9 / 10));
    // The detail view's Size, Type and Date columns as wide as their
    // contents; the name takes the rest.
    if (auto* details = findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    if (!withPreview)
        return;
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (!grid)
        return;
    preview_ = new QLabel(this);
    preview_->setObjectName(QStringLiteral("PicturePreview"));
    preview_->setFixedSize(kPaneSize, kPaneSize);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setFrameShape(QFrame::StyledPanel);
    grid->addWidget(preview_, 0, grid->columnCount(), grid->rowCount(), 1, Qt::AlignTop);
    connect(this, &QFileDialog::currentChanged, this, &PictureFileDialog::showPreviewOf);
}

void PictureFileDialog::showPreviewOf(const QString& path)
{
    preview_->clear();
    if (!QFileInfo(path).isFile())
        return;
    Picture picture;
    try {
        const QSize area(kPaneSize - 4, kPaneSize - 4);
        loadEntryPicture(picture, path, [area](QSize nominal) { return previewDrawnSize(nominal, area); });
        const QSize drawn = previewDrawnSize(picture.size(), area);
        if (drawn.isEmpty())
            return;
        preview_->setPixmap(QPixmap::fromImage(picture.render(drawn)));
    } catch (const Error&) {
        // A file that cannot be loaded shows nothing.
    }
}

} // namespace quorvel
