// The text the window's strip shows after a build.
#pragma once

#include <QString>

namespace quorvel {

// "N pages made, M entries skipped", with "page" and "entry" for a count of one.
QString buildSummary(int pagesMade, int entriesSkipped);

} // namespace quorvel
