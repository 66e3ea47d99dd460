// The text the window's strip shows after a build.
#pragma once

#include <QString>

namespace quorvel {

// What a finished build made and where it went: "N pages, saved to PATH",
// or "N pages; the document stayed in PATH" when the save was cancelled;
// with skipped entries "N pages made, M entries skipped; saved to PATH".
// "page" and "entry" for a count of one.
QString buildSummary(int pagesMade, int entriesSkipped, const QString& savedTo, const QString& stayedIn);

} // namespace quorvel
