#include "gui/EntryMarks.h"

#include "gui/FileListBox.h"

#include <QFileInfo>

namespace quorvel {

void EntryMarks::collectFrom(PageProgress& progress)
{
    progress.entrySkipped = [this](int index, const QString& message) {
        std::lock_guard lock(mutex_);
        skipped_.append({ index, message });
    };
    progress.entryNote = [this](int index, const QString&) {
        std::lock_guard lock(mutex_);
        noted_.append(index);
    };
    progress.entryPrepared = [this](int index, const QString& note) {
        std::lock_guard lock(mutex_);
        prepared_.append({ index, note });
    };
}

void EntryMarks::show(FileListBox& list) const
{
    std::lock_guard lock(mutex_);
    for (const auto& [index, note] : prepared_)
        list.markPrepared(index, note);
    for (const int index : noted_) {
        const QString name = QFileInfo(list.entryAt(index).path).fileName();
        list.markSkipped(
            index, QStringLiteral("%1 looks like UTF-8; the script UTF-8 under Select Font reads it so").arg(name));
    }
    for (const auto& [index, message] : skipped_)
        list.markSkipped(index, message);
}

int EntryMarks::skippedCount() const
{
    std::lock_guard lock(mutex_);
    return int(skipped_.size());
}

} // namespace quorvel
