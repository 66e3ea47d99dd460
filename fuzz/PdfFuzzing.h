// What the targets that open PDF files share.
//
// Poppler's Qt binding sets up its global parameters (encodings, character
// maps, font tables from its data folder) when the first document opens and
// drops them when the last one closes: five sixths of a PDF run under the
// sanitizers. A target that opens PDF files keeps one small document open so
// they are set up once, and renews it every kRunsPerKeeper runs, because the
// parameters also remember the system font found for every font name an
// input asks for (without renewal RSS passed 470 MB within 3 minutes).
// The program does not need it: outside the sanitizers the set-up is cheap.
//
// The mark on declared objects: poppler sizes its object table by the object
// numbers a file names (40 bytes an entry), and the loader takes up to a
// million for a small file. A fuzz input near that costs 40 MB or more, and
// in long runs such inputs raised the peak RSS past 500 MB, so the targets
// skip a file that names more than kMaxFuzzedObjects; the refusal past the
// loader's limit is a row of the unit tests.
#pragma once

#include "pictures/PdfDeclaredObjects.h"

#include <QByteArray>
#include <cstdlib>
#include <memory>
#include <poppler-qt6.h>

namespace quorvel::fuzz {

constexpr int kRunsPerKeeper = 20000;
constexpr std::int64_t kMaxFuzzedObjects = 1 << 16;

inline bool pastObjectMark(std::span<const std::uint8_t> bytes)
{
    return declaredObjectCount(bytes) > kMaxFuzzedObjects;
}

// Call once a run.
inline void keepPopplerParameters()
{
    static std::unique_ptr<Poppler::Document> keeper;
    static int runs = 0;
    if (runs++ % kRunsPerKeeper != 0)
        return;
    static const char kOnePage[] = "%PDF-1.4\n"
                                   "1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                                   "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                                   "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 1 1]>>endobj\n"
                                   "trailer<</Root 1 0 R>>\n";
    keeper.reset(); // the last document: the parameters go
    keeper = Poppler::Document::loadFromData(QByteArray::fromRawData(kOnePage, sizeof kOnePage - 1));
    if (!keeper)
        std::abort();
}

} // namespace quorvel::fuzz
