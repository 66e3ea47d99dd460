// What preparing one picture did, for the words the command line, the list's
// tooltip and the preview give about an entry: which steps ran on which of
// its pages, and which asked-for steps found nothing to do, and why.
#pragma once

#include "core/PagePreparation.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel {

struct PreparedSteps {
    PagePreparation applied; // the steps run: the entry's, or those decided for a scan
    bool scan = false; // decided for a scan: every step run is told
    bool splitRefused = false; // a split was asked of a picture not wider than high
    QList<double> turns; // of each page straightened, the angle found (0: none)
    int untrimmed = 0; // pages trimming found no content on
    int firstPage = 1; // the entry's page (from 1) the picture's first page is
    int pages = 0; // the pages the picture became
    double enlargement = 1.0; // the most a page is enlarged on its way to its page
};

// The words for one picture. A scan's: "split, straightened 0.8°, trimmed,
// cleaned up, fit to width" (the angle where one was found), or "left as it
// is" for a picture without ink. An asked-for preparation's: only the steps
// that did not apply, e.g. "not split (not wider than high)", "no skew
// found", "no content to trim to".
QStringList stepWords(const PreparedSteps& steps);

// "page 1-2: split, straightened 0.8°, trimmed; page 3: trimmed" for the
// pictures of one entry in page order: neighbours with the same words share
// a range. Empty when no picture has words.
QString describeSteps(const QList<PreparedSteps>& pictures);

} // namespace quorvel
