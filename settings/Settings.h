// The options and remembered folders that outlive a run in config.dat, as
// one table of 13 keys that load, save and reset walk in order.
#pragma once

#include "core/BuildDefaults.h"
#include "core/FontSpec.h"

#include <QString>

namespace quorvel {

struct Settings {
    bool showPreview = false; // [Gernal] ShowPreview
    ColorRef textBackground = kColorWhite; // [Text] Color
    int textHeight = kDefaultTextHeight; // [Text] Height, kTextHeightRange
    bool addFileName = true; // [Text] AddFileName
    FontSpec font; // [Font] Name, Size, Color, Charset, Style
    int compression = kDefaultCompression; // [Gernal] Compression, kCompressionRange
    QString pictureDir; // [Directorys] Picture
    QString textDir; // [Directorys] Text
    QString outputDir; // [Directorys] OutPut

    bool operator==(const Settings&) const = default;
};

// The name of the settings file inside the data folder.
inline QString settingsFileName()
{
    return QStringLiteral("config.dat");
}

// Reads the 13 keys from `path` into `values`: a missing file, section or key,
// or a value that does not fit its kind, leaves that value as it was; ranges
// are clamped, an empty font name changes nothing, a longer one keeps its
// first 31 characters. Never throws.
void loadSettings(const QString& path, Settings& values);

// Why the settings file at `path` is passed over when it is loaded (a file
// saved in UTF-16, which is read as 8-bit text only); empty when it is read
// or missing. Saving leaves such a file as it is (saveSettings refuses it).
QString settingsFileWarning(const QString& path);

// Fits the font size to the text page height (see fittedFontSize): a size
// too large for a line of a page becomes the largest that fits. Returns the
// note to show when the size changed, else an empty string. Called after
// loadSettings and whenever the window or the CLI sets a size or height; it
// needs the fonts, so a QGuiApplication must exist.
QString fitFontToTextPages(Settings& values);

// Writes the 13 keys in table order, each replacing its value where it stands
// and leaving every other line of the file byte for byte, all in one atomic
// replacement of the file. Throws Error("In <path> kann nicht geschrieben
// werden") when the file cannot be written (missing folder, read-only file, a
// folder name holding a line break, a failed write); the file is then left as
// it was, with none of the keys written.
void saveSettings(const QString& path, const Settings& values);

// Deletes the settings file; a missing or undeletable file is passed over.
void deleteSettingsFile(const QString& path);

// Gives a remembered folder to a file dialog as its initial folder: drops one
// trailing separator ("/" or "\") unless the value is one character or the
// separator follows a colon.
QString initialFolderFor(const QString& rememberedFolder);

} // namespace quorvel
