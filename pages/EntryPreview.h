// What the preview window shows of an entry: its pages as the build makes
// them before they are encoded (a prepared picture's pages, each page of a
// PDF or a document, the first page of a text), how many there are, and each
// one made when it is asked for.
#pragma once

#include "core/Entry.h"
#include "pages/TextPages.h"
#include "pictures/Decoder.h"

#include <functional>

namespace quorvel {

struct EntryPreview {
    int count = 0; // 0: nothing to show
    // Page `index` (0 .. count-1); throws Error when it cannot be made.
    std::function<Picture(int index)> page;
    // What the entry's preparation did to the pages shown, or why it does
    // nothing, as the build says it (PageProgress::entryPrepared); empty when
    // there is nothing to say.
    QString note {};
};

// The entry's pages for the preview, drawn at `drawSize` where a decoder can
// make less; text pages in the look `text`. Throws Error when the entry
// cannot be read at all.
EntryPreview previewOf(const Entry& entry, const TextPageOptions& text, const DrawSizeFn& drawSize);

} // namespace quorvel
