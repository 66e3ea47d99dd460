#include "gui/PreparationMenu.h"

#include "gui/Dialogs.h"
#include "gui/FileListBox.h"
#include "gui/ListHistory.h"
#include "pages/DocumentInput.h"
#include "pages/PageLayout.h"
#include "preparation/PreparationGeometry.h"

#include <QAction>
#include <QMenu>
#include <QTransform>

namespace quorvel {

bool canBePrepared(const Entry& entry)
{
    return !isTextEntry(entry.path) && !isDocumentEntry(entry.path);
}

PreparationMenu::PreparationMenu(QMenu* menu, QWidget* window, FileListBox* list, ListHistory* history)
    : QObject(window)
    , window_(window)
    , list_(list)
    , history_(history)
{
    using Split = PagePreparation::Split;
    const auto toggleSplit
        = [](Split split) { return [split](PagePreparation& p) { p.split = p.split == split ? Split::None : split; }; };
    add(menu, QStringLiteral("PrepareScans"), tr("Scans vorbereiten"), {},
        [this] { edit(tr("Scans vorbereiten"), [](PagePreparation& p) { p.scan = !p.scan; }); });
    add(menu, QStringLiteral("RotateRight"), tr("Rechts drehen"), QKeySequence(Qt::CTRL | Qt::Key_R),
        [this] { rotate(tr("Rechts drehen"), 90); });
    add(menu, QStringLiteral("RotateLeft"), tr("Links drehen"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
        [this] { rotate(tr("Links drehen"), 270); });
    QMenu* split = menu->addMenu(tr("Doppelseite teilen"));
    split->setObjectName(QStringLiteral("SplitSpread"));
    add(split, QStringLiteral("SplitLeftToRight"), tr("Links nach rechts"), {},
        [=, this] { edit(tr("Doppelseite teilen"), toggleSplit(Split::LeftFirst)); });
    add(split, QStringLiteral("SplitRightToLeft"), tr("Rechts nach links"), {},
        [=, this] { edit(tr("Doppelseite teilen"), toggleSplit(Split::RightFirst)); });
    add(menu, QStringLiteral("Straighten"), tr("Begradigen"), {},
        [this] { edit(tr("Begradigen"), [](PagePreparation& p) { p.deskew = !p.deskew; }); });
    add(menu, QStringLiteral("TrimMargins"), tr("Ränder abschneiden"), {},
        [this] { edit(tr("Ränder abschneiden"), [](PagePreparation& p) { p.trim = !p.trim; }); });
    add(menu, QStringLiteral("CleanUpScan"), tr("Scan bereinigen"), {},
        [this] { edit(tr("Scan bereinigen"), [](PagePreparation& p) { p.clean = !p.clean; }); });
    add(menu, QStringLiteral("FitToWidth"), tr("An die Breite anpassen"), {},
        [this] { edit(tr("An die Breite anpassen"), [](PagePreparation& p) { p.fitWidth = !p.fitWidth; }); });
    add(menu, QStringLiteral("Crop"), tr("Zuschneiden..."), {}, [this] { crop(); });
    add(menu, QStringLiteral("ResetPreparation"), tr("Vorbereitung zurücksetzen"), {},
        [this] { edit(tr("Vorbereitung zurücksetzen"), [](PagePreparation& p) { p = {}; }); });
    split->menuAction()->setObjectName(QStringLiteral("SplitSpreadMenu"));
    actions_ << split->menuAction();
}

QAction* PreparationMenu::add(
    QMenu* menu, const QString& name, const QString& text, const QKeySequence& keys, const std::function<void()>& run)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    if (!keys.isEmpty()) {
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        window_->addAction(action);
    }
    connect(action, &QAction::triggered, this, [run] { dialogs::guarded(run); });
    actions_ << action;
    return action;
}

void PreparationMenu::updateEnabled()
{
    bool any = false;
    for (const int row : list_->selectedRows())
        any = any || canBePrepared(list_->entryAt(row));
    for (QAction* action : actions_)
        action->setEnabled(any);
}

void PreparationMenu::edit(const QString& what, const std::function<void(PagePreparation&)>& change)
{
    history_->changeSelected(what, [&](Entry& entry) {
        if (canBePrepared(entry))
            change(entry.preparation);
    });
}

void PreparationMenu::rotate(const QString& what, int degrees)
{
    // A crop is in the turned picture's pixels: it turns with the picture,
    // for which the picture's size is read (decoded small).
    const auto smallSize = [](QSize nominal) { return nominal.boundedTo(nominal.scaled(64, 64, Qt::KeepAspectRatio)); };
    history_->changeSelected(what, [&](Entry& entry) {
        if (!canBePrepared(entry))
            return;
        PagePreparation& preparation = entry.preparation;
        if (preparation.crop) {
            Picture loaded;
            loadEntryPicture(loaded, entry.path, smallSize);
            preparation.crop = turnedRect(*preparation.crop, rotatedSize(loaded.size(), preparation.rotate), degrees);
        }
        preparation.rotate = (preparation.rotate + degrees) % 360;
    });
}

void PreparationMenu::crop()
{
    int first = -1;
    for (const int row : list_->selectedRows()) {
        if (canBePrepared(list_->entryAt(row))) {
            first = row;
            break;
        }
    }
    if (first < 0)
        return;
    // The first selected picture, turned as its entry says: the crop is in
    // its pixels. Shown at most 1600 pixels on a side, decoded no larger.
    const Entry entry = list_->entryAt(first);
    const auto shownSize
        = [](QSize nominal) { return nominal.boundedTo(nominal.scaled(1600, 1600, Qt::KeepAspectRatio)); };
    Picture loaded;
    loadEntryPicture(loaded, entry.path, shownSize);
    const int turn = entry.preparation.rotate;
    const QImage picture = loaded.render(shownSize(loaded.size())).transformed(QTransform().rotate(turn));
    const QSize pixels = turn % 180 == 0 ? loaded.size() : loaded.size().transposed();
    const std::optional<QRect> chosen = dialogs::chooseCrop(window_, picture, pixels, entry.preparation.crop);
    if (!chosen)
        return;
    edit(tr("Zuschneiden"), [&](PagePreparation& p) { p.crop = *chosen; });
}

} // namespace quorvel
