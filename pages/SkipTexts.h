// The texts of a skipped entry and of a build that made no page, shared by
// the command line, batch builds and the window; German, in the user's
// language through the translation.
#pragma once

#include <QString>

namespace quorvel {

// "übersprungen: PATH: REASON", the line that reports a skipped entry.
QString skippedEntryText(const QString& path, const QString& reason);

// The build's refusal when every entry was skipped.
QString noPageMadeMessage();

} // namespace quorvel
