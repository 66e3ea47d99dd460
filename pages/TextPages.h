// Text pages: a plain-text file laid out as page pictures 480 wide.
#pragma once

#include "core/BuildDefaults.h"
#include "core/CancelCheck.h"
#include "core/FontSpec.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace quorvel {

struct TextPageOptions {
    int pageHeight = kDefaultTextHeight; // kTextHeightRange
    ColorRef background = kColorWhite;
    FontSpec font;
    bool addFileName = true;
    // The script was chosen explicitly (Select Font, --charset): a text file
    // in UTF-8 is read in it too. Otherwise the default script leaves the
    // choice to the file (see textFileOptions).
    bool charsetChosen = false;
};

// How the pages are made; the pages are the same for any values.
struct TextPageWork {
    int threads = 0; // threads making pages (pageThreads): 1 draws and encodes on the calling thread
    qsizetype blockBytes = 64 * 1024; // bytes of the file read and decoded at a time
};

// Renders the text file at `path` into page files in `workDir` (which must
// exist), named from `pageNo` on, deflated at `compression` (1..9); `pageNo`
// ends one past the last page written. Throws Error when the file cannot be
// read or a page not written, and Cancelled when `cancelled`
// says so before a page. `progress`, when set, hears after each page how much
// of the file (0..1) is on pages. The file is read in blocks and the pages
// are encoded on worker threads (see TextPageWork): memory does not grow
// with the file, only with its longest line.
using FractionDone = std::function<void(double fraction)>;
void Text2Pictures(const QString& path, const QString& workDir, int& pageNo, const TextPageOptions& options,
    int compression, const CancelCheck& cancelled = {}, const FractionDone& progress = {},
    const TextPageWork& work = {});

// The same pages for a text held in memory (an archive's member), named
// `name` for the heading: each encoded page goes to `take` in order with how
// much of the text is on pages; they are drawn and encoded on the calling
// thread. Throws Cancelled when `cancelled` says so.
void textPagesOfBytes(const QByteArray& text, const QString& name, const TextPageOptions& options, int compression,
    const CancelCheck& cancelled, const std::function<void(const QByteArray& png, double fraction)>& take);

} // namespace quorvel
