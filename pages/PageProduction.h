// Turns the list of entries into numbered page files in a work folder: text
// entries through Text2Pictures, pictures scaled onto black pages or copied
// unchanged, unloadable pictures skipped. Pictures are decoded, scaled and
// encoded on several threads; pages are written in list order, so names and
// numbers are exactly those of a one-thread run.
#pragma once

#include "pages/TextPages.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace quorvel {

struct PageOptions {
    int compression = 6; // 1..9, for every page
    TextPageOptions text; // the look of text pages
    int threads = 0; // 0: one per core
};

struct PageProgress {
    // Called, in list order, as each entry's turn comes (index from 0).
    std::function<void(int index)> entryStarted;
    // A picture that could not be loaded: skipped, it takes no page number.
    std::function<void(const QString& path, const QString& message)> entrySkipped;
};

// Why `path` cannot be a list entry (the loader's message for an extension
// that is neither ".txt" nor in the picture-format table); empty when it can.
QString entryRefusal(const QString& path);

// Writes the pages into `workDir` (which must exist) and returns how many.
// Throws Error when a text file cannot be read or a page cannot be written or
// copied; the pages written before stay.
int producePages(
    const QStringList& entries, const QString& workDir, const PageOptions& options, const PageProgress& progress = {});

// The page for one picture file: the file's bytes when it is copied
// unchanged, else the encoded page. Throws Error when it cannot be loaded.
QByteArray makePicturePage(const QString& path, int compression);

} // namespace quorvel
