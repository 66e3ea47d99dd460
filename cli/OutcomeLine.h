// The last line quorvel-cli prints on a terminal: what was made and where.
#pragma once

#include <QString>

namespace quorvel {

struct Outcome {
    int pages = 0;
    int skippedEntries = 0;
    QString where; // the document's path, or the pages' folder
    bool pagesOnly = false;
};

// "12 pages, saved to /home/me/DOCUMENT.DAT", "3 pages written to pages",
// with "; 2 entries skipped" when any were.
QString outcomeLine(const Outcome& outcome);

// --strict's refusal: "--strict: 1 entry was skipped; no document was made".
QString strictRefusalMessage(int skipped, const char* nothingMade);

} // namespace quorvel
