// One entry of the list: a file and how to make pages of it. The window's
// rows, the command line, projects and batch builds all hold entries as this
// value, and the document build takes a list of them.
#pragma once

#include "core/PagePreparation.h"
#include "core/PageSelection.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace quorvel {

struct Entry {
    QString path; // the file as the program opens it
    PagePreparation preparation; // for pictures and PDF pages
    PageSelection pages; // for PDFs and documents

    bool operator==(const Entry&) const = default;
};

using EntryList = QList<Entry>;

// Plain entries (no preparation, every page) for paths.
EntryList entriesFromPaths(const QStringList& paths);

QStringList entryPaths(const EntryList& entries);

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::Entry)
