// The kinds of value that the settings file stores as text: integers (also
// colours, character sets and font styles) and on/off flags.
#pragma once

#include <QString>
#include <optional>

namespace quorvel {

// Reads an integer: optional leading spaces, at most one "+" or "-", then
// decimal digits within the signed 32-bit range, or a hexadecimal prefix
// ("$", "x", "X", "0x", "0X") and hexadecimal digits taken as a 32-bit
// pattern ("$FFFFFFFF" is -1). Anything else, an empty text included, gives
// nullopt so that the caller keeps its default.
std::optional<int> parseIniInteger(const QString& text);

// Signed decimal, without "+" and leading zeros.
QString formatIniInteger(int value);

// An on/off flag is stored as an integer: any value other than 0 is on, text
// that is no integer keeps `current`.
bool parseIniOnOff(const QString& text, bool current);
QString formatIniOnOff(bool on);

} // namespace quorvel
