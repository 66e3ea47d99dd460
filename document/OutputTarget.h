// Where a finished document goes: the path the user named (the save dialog's
// choice or --output), kept as the system's bytes, since a command-line
// argument need not be UTF-8, and as shown in messages. An existing folder
// means DOCUMENT.DAT inside it, as cp and mv read a folder target.
#pragma once

#include "core/Entry.h"

#include <QByteArray>
#include <QString>

namespace quorvel {

class OutputTarget {
public:
    OutputTarget() = default;
    // A path as Qt holds it (the window's dialogs, a UTF-8 argument).
    static OutputTarget fromPath(const QString& path);
    // A path as the system's bytes, shown as `shown`.
    static OutputTarget fromBytes(const QByteArray& bytes, const QString& shown);

    bool isEmpty() const { return bytes_.isEmpty(); }
    // The absolute path as bytes and as shown.
    const QByteArray& bytes() const { return bytes_; }
    const QString& shown() const { return shown_; }

    // Refuses, with Error, a target whose folder is missing, is no folder or
    // cannot be written, a target that is itself a folder (a folder given
    // that holds a folder DOCUMENT.DAT), and one that is one of the entries (the same path,
    // or the same file through another name): the document must never
    // replace a source. Checked before a build starts and again at delivery.
    void check(const EntryList& entries) const;

    // Moves DataDir/DOCUMENT.DAT here, replacing a file atomically. A target
    // that is that very file is left as it is. Throws Error with the reason;
    // the document then stays in `dataDir`.
    void deliver(const QString& dataDir) const;

private:
    QByteArray bytes_;
    QString shown_;
};

} // namespace quorvel
