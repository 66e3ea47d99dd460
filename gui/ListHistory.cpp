#include "gui/ListHistory.h"

#include <QElapsedTimer>
#include <QUndoCommand>

namespace quorvel {

namespace {

// Steps of one kind closer together than this merge into one.
constexpr qint64 kMergeWithinMs = 1500;

class ListEdit : public QUndoCommand {
public:
    ListEdit(FileListBox* list, const QString& what, QList<ListRow> before, QList<int> selectedBefore,
        QList<ListRow> after, QList<int> selectedAfter, bool merge)
        : QUndoCommand(what)
        , list_(list)
        , before_(std::move(before))
        , selectedBefore_(std::move(selectedBefore))
        , after_(std::move(after))
        , selectedAfter_(std::move(selectedAfter))
        , merge_(merge)
    {
        made_.start();
    }

    void redo() override { list_->setRows(after_, selectedAfter_); }
    void undo() override { list_->setRows(before_, selectedBefore_); }

    int id() const override { return merge_ ? 1 : -1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* next = static_cast<const ListEdit*>(other);
        if (next->text() != text() || made_.elapsed() > kMergeWithinMs)
            return false;
        after_ = next->after_;
        selectedAfter_ = next->selectedAfter_;
        made_.restart();
        return true;
    }

private:
    FileListBox* list_;
    QList<ListRow> before_;
    QList<int> selectedBefore_;
    QList<ListRow> after_;
    QList<int> selectedAfter_;
    bool merge_;
    QElapsedTimer made_;
};

} // namespace

ListHistory::ListHistory(FileListBox* list, QObject* parent)
    : QObject(parent)
    , list_(list)
{
    connect(&stack_, &QUndoStack::indexChanged, this, &ListHistory::changed);
}

void ListHistory::change(const QString& what, const QList<ListRow>& rows, const QList<int>& selected, bool merge)
{
    QList<ListRow> before = list_->rows();
    if (before == rows)
        return;
    stack_.push(new ListEdit(list_, what, std::move(before), list_->selectedRows(), rows, selected, merge));
}

void ListHistory::changeSelected(const QString& what, const std::function<void(Entry&)>& edit)
{
    const QList<int> selected = list_->selectedRows();
    QList<ListRow> rows = list_->rows();
    for (const int row : selected)
        edit(rows[row].entry.entry);
    change(what, rows, selected);
}

void ListHistory::restart()
{
    stack_.clear();
    emit changed();
}

} // namespace quorvel
