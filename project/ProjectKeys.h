// The key names of the project file, shared by its reader and its writer.
#pragma once

#include <QLatin1StringView>

namespace quorvel::projectkey {

using namespace Qt::Literals::StringLiterals;

// Top level.
inline constexpr QLatin1StringView version = "version"_L1;
inline constexpr QLatin1StringView entries = "entries"_L1;
inline constexpr QLatin1StringView gameCode = "gameCode"_L1;
inline constexpr QLatin1StringView compression = "compression"_L1;
inline constexpr QLatin1StringView text = "text"_L1;

// One entry.
inline constexpr QLatin1StringView path = "path"_L1;
inline constexpr QLatin1StringView pathBytes = "pathBytes"_L1;
inline constexpr QLatin1StringView rotate = "rotate"_L1;
inline constexpr QLatin1StringView crop = "crop"_L1;
inline constexpr QLatin1StringView split = "split"_L1;
inline constexpr QLatin1StringView deskew = "deskew"_L1;
inline constexpr QLatin1StringView trim = "trim"_L1;
inline constexpr QLatin1StringView clean = "clean"_L1;
inline constexpr QLatin1StringView fitWidth = "fitWidth"_L1;
inline constexpr QLatin1StringView prepare = "prepare"_L1;
inline constexpr QLatin1StringView pages = "pages"_L1;

// "split" values.
inline constexpr QLatin1StringView leftFirst = "ltr"_L1;
inline constexpr QLatin1StringView rightFirst = "rtl"_L1;

// "prepare" values.
inline constexpr QLatin1StringView asScan = "scan"_L1;

// The text look.
inline constexpr QLatin1StringView font = "font"_L1;
inline constexpr QLatin1StringView size = "size"_L1;
inline constexpr QLatin1StringView style = "style"_L1;
inline constexpr QLatin1StringView color = "color"_L1;
inline constexpr QLatin1StringView charset = "charset"_L1;
inline constexpr QLatin1StringView background = "background"_L1;
inline constexpr QLatin1StringView height = "height"_L1;
inline constexpr QLatin1StringView fileNameHeading = "fileNameHeading"_L1;

// "style" words, in the order of the style bits.
inline constexpr QLatin1StringView styleWords[] = { "bold"_L1, "italic"_L1, "underline"_L1, "strikeOut"_L1 };

} // namespace quorvel::projectkey
