#include "gui/EntryMarks.h"

#include "gui/FileListBox.h"
#include "pages/Utf8Hint.h"

#include <QFileInfo>

namespace quorvel {

void EntryMarks::collectFrom(PageProgress& progress)
{
    progress.entrySkipped = [this](int index, const QString& message) {
        std::lock_guard lock(mutex_);
        skipped_.append({ index, message });
    };
    progress.entryNote = [this](int index, const QString& note) {
        std::lock_guard lock(mutex_);
        noted_.append({ index, note });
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
    for (const auto& [index, note] : noted_) {
        const QString path = list.entryAt(index).path;
        const QString name = QFileInfo(path).fileName();
        // The CLI's hint names its option; the window names its own choice.
        if (note == utf8Note(path))
            list.markNoted(
                index, QStringLiteral("%1 looks like UTF-8; the script UTF-8 under Select Font reads it so").arg(name));
        else
            list.markNoted(index, note == readAsUtf8Note(path) ? readAsUtf8Note(name) : note);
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
