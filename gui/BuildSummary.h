// The text the window's strip shows after a build.
#pragma once

#include <QString>

namespace quorvel {

// What a finished build made and where it went, in the user's language:
// "N Seiten, gespeichert unter PATH", or "N Seiten; das Dokument blieb in
// PATH" when the save was cancelled; with skipped entries "N Seiten
// erstellt, M Einträge übersprungen; gespeichert unter PATH". The singular
// for a count of one.
QString buildSummary(int pagesMade, int entriesSkipped, const QString& savedTo, const QString& stayedIn);

} // namespace quorvel
