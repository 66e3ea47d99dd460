// The game codes a document can be built for: one of twelve four-letter
// prefixes followed by five digits (SLUS00594). The window's list, the
// CLI's check and its help text all read the prefixes from here.
#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

// The twelve prefixes of the game-code list, in order ("SLPS" twice).
const QStringList& gameCodePrefixes();

// The prefixes once each, in list order, joined by ", " (for help texts).
QString gameCodePrefixesText();

// A full game code: one of the prefixes followed by five digits.
bool isValidGameCode(const QString& code);

} // namespace quorvel
