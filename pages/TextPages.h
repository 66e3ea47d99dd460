// Text pages: a plain-text file laid out as page pictures 480 wide.
#pragma once

#include "core/CancelCheck.h"
#include "core/FontSpec.h"

#include <QString>
#include <functional>

namespace quorvel {

struct TextPageOptions {
    int pageHeight = 248; // 100..480
    ColorRef background = kColorWhite;
    FontSpec font;
    bool addFileName = true;
};

// Renders the text file at `path` into page files in `workDir` (which must
// exist), named from `pageNo` on, deflated at `compression` (1..9); `pageNo`
// ends one past the last page written. Throws Error when the file cannot be
// read or a page not written, and Error(cancelledMessage()) when `cancelled`
// says so before a page. `progress`, when set, hears after each page how much
// of the text (0..1) is on pages.
using FractionDone = std::function<void(double fraction)>;
void Text2Pictures(const QString& path, const QString& workDir, int& pageNo, const TextPageOptions& options,
    int compression, const CancelCheck& cancelled = {}, const FractionDone& progress = {});

} // namespace quorvel
