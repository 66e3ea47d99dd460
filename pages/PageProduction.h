// Turns the list of entries into numbered page files in a work folder: text
// entries through Text2Pictures, pictures scaled onto black pages or copied
// unchanged, every page of a PDF as a picture, every page of a document
// (DOCUMENT.DAT) copied; unloadable pictures skipped. Pictures are decoded,
// scaled and encoded on several threads; pages are written in list order, so
// names and numbers are exactly those of a one-thread run.
#pragma once

#include "core/BuildDefaults.h"
#include "core/Entry.h"
#include "pages/TextPages.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace quorvel {

struct PageOptions {
    int compression = kDefaultCompression; // kCompressionRange, for every page
    TextPageOptions text; // the look of text pages
    int threads = 0; // 0: one per core
};

struct PageProgress {
    // Called, in list order, as each entry's turn comes (index from 0).
    std::function<void(int index)> entryStarted;
    // How far the entry `index` has come (0..1): after each text page and
    // each page of a PDF or a document.
    std::function<void(int index, double fraction)> entryProgress;
    // The entry `index` (a picture, PDF or document that could not be loaded,
    // or a PDF page that could not be rendered) was skipped: it takes no page
    // number.
    std::function<void(int index, const QString& message)> entrySkipped;
    // A word about the entry `index` that does not stop it, such as a text
    // file in an 8-bit character set that looks like UTF-8 (utf8Note).
    std::function<void(int index, const QString& note)> entryNote;
    // What the preparation of the entry `index` did, page by page, and the
    // steps that did not apply and why ("page 1-2: split, straightened 0.8°,
    // trimmed"; "a text file is laid out as it is: not prepared"); once,
    // after its pages, and only when there is something to say.
    std::function<void(int index, const QString& note)> entryPrepared;
    // Asked before each entry and each text page; when it says so the pages
    // stop with Cancelled.
    CancelCheck cancelled;
};

// Why `preparation` does nothing for the file `path`: text files are laid
// out and documents copied as they are. Empty when `preparation` is empty or
// `path` is a picture, a PDF or an archive.
QString unpreparedNote(const QString& path, const PagePreparation& preparation);

// Why `path` cannot be a list entry (the loader's message for an extension
// that is neither ".txt", ".dat" nor in the picture-format table); empty when
// it can.
QString entryRefusal(const QString& path);

// The extensions, lower case without the dot, that entryRefusal takes, by
// kind, from the tables that decide it: pictures and PDF (the picture-format
// table), documents, archives (the archive reader's table) and text files.
// The CLI's help and its shell completion list them from here.
struct EntryExtensions {
    QStringList pictures; // with "pdf", last
    QStringList documents;
    QStringList archives;
    QStringList texts;

    QStringList all() const { return pictures + documents + archives + texts; }
};
EntryExtensions entryExtensions();

struct ProducedPages {
    int count = 0;
    QList<int> entryOfPage; // the index of the entry that made each page
};

// Writes the pages into `workDir` (which must exist) and returns how many,
// with the entry each came from. Throws Error when a text file cannot be read
// or a page cannot be written or copied, or when cancelled; the pages written
// before stay.
ProducedPages producePages(
    const EntryList& entries, const QString& workDir, const PageOptions& options, const PageProgress& progress = {});

} // namespace quorvel
