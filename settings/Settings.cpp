#include "settings/Settings.h"

#include "pages/TextFont.h"
#include "settings/IniFile.h"
#include "settings/IniValues.h"

#include <QFile>
#include <array>

namespace quorvel {

namespace {

constexpr qsizetype kMaxFontNameLength = 31;
constexpr int kStyleBits = kFontBold | kFontItalic | kFontUnderline | kFontStrikeOut;

int readInteger(const QString& stored, int current)
{
    return parseIniInteger(stored).value_or(current);
}

int readClamped(const QString& stored, int current, ValueRange range)
{
    return range.clamp(readInteger(stored, current));
}

int readLowByte(const QString& stored, int current)
{
    return readInteger(stored, current) & 0xFF;
}

// Only bits 0 to 3 name a style.
int readStyle(const QString& stored, int current)
{
    return readLowByte(stored, current) & kStyleBits;
}

QString readFontName(const QString& stored, const QString& current)
{
    return stored.isEmpty() ? current : stored.left(kMaxFontNameLength);
}

struct SettingsKey {
    const char* section;
    const char* key;
    QString (*format)(const Settings&);
    void (*apply)(Settings&, const QString& stored);
};

// Load and save walk this table in order; a save into an empty file thus
// creates the sections in the order of their first key.
const std::array<SettingsKey, 13> kSettingsKeys { {
    { "Gernal", "ShowPreview", [](const Settings& s) { return formatIniOnOff(s.showPreview); },
        [](Settings& s, const QString& v) { s.showPreview = parseIniOnOff(v, s.showPreview); } },
    { "Text", "Color", [](const Settings& s) { return formatIniInteger(s.textBackground); },
        [](Settings& s, const QString& v) { s.textBackground = readInteger(v, s.textBackground); } },
    { "Text", "Height", [](const Settings& s) { return formatIniInteger(s.textHeight); },
        [](Settings& s, const QString& v) { s.textHeight = readClamped(v, s.textHeight, kTextHeightRange); } },
    { "Text", "AddFileName", [](const Settings& s) { return formatIniOnOff(s.addFileName); },
        [](Settings& s, const QString& v) { s.addFileName = parseIniOnOff(v, s.addFileName); } },
    { "Font", "Name", [](const Settings& s) { return s.font.name; },
        [](Settings& s, const QString& v) { s.font.name = readFontName(v, s.font.name); } },
    { "Font", "Size", [](const Settings& s) { return formatIniInteger(s.font.pointSize); },
        // 0 means the default size; a negative size is a pixel height (see FontSpec).
        [](Settings& s, const QString& v) {
            const int size = readInteger(v, s.font.pointSize);
            s.font.pointSize = size == 0 ? kDefaultFontSize : size;
        } },
    { "Font", "Color", [](const Settings& s) { return formatIniInteger(s.font.color); },
        [](Settings& s, const QString& v) { s.font.color = readInteger(v, s.font.color); } },
    { "Font", "Charset", [](const Settings& s) { return formatIniInteger(s.font.charset); },
        [](Settings& s, const QString& v) { s.font.charset = readLowByte(v, s.font.charset); } },
    { "Font", "Style", [](const Settings& s) { return formatIniInteger(s.font.style & kStyleBits); },
        [](Settings& s, const QString& v) { s.font.style = readStyle(v, s.font.style); } },
    { "Gernal", "Compression", [](const Settings& s) { return formatIniInteger(s.compression); },
        [](Settings& s, const QString& v) { s.compression = readClamped(v, s.compression, kCompressionRange); } },
    { "Directorys", "Picture", [](const Settings& s) { return s.pictureDir; },
        [](Settings& s, const QString& v) { s.pictureDir = v; } },
    { "Directorys", "Text", [](const Settings& s) { return s.textDir; },
        [](Settings& s, const QString& v) { s.textDir = v; } },
    { "Directorys", "OutPut", [](const Settings& s) { return s.outputDir; },
        [](Settings& s, const QString& v) { s.outputDir = v; } },
} };

} // namespace

void loadSettings(const QString& path, Settings& values)
{
    const IniDocument document = readIniFile(path);
    for (const SettingsKey& entry : kSettingsKeys) {
        const std::optional<QString> stored
            = document.value(QString::fromLatin1(entry.section), QString::fromLatin1(entry.key));
        if (stored)
            entry.apply(values, *stored);
    }
}

QString settingsFileWarning(const QString& path)
{
    if (!isUtf16IniFile(path))
        return {};
    return QStringLiteral("%1 is saved in UTF-16 and was not read; the default settings apply, and Save Config "
                          "leaves the file as it is.")
        .arg(path);
}

QString fitFontToTextPages(Settings& values)
{
    const int pageHeight = kTextHeightRange.clamp(values.textHeight);
    const int fitted = fittedFontSize(values.font, pageHeight);
    if (fitted == values.font.pointSize)
        return {};
    const QString note = fontSizeNote(values.font.pointSize, fitted, pageHeight);
    values.font.pointSize = fitted;
    return note;
}

void saveSettings(const QString& path, const Settings& values)
{
    std::vector<IniEntry> entries;
    entries.reserve(kSettingsKeys.size());
    for (const SettingsKey& entry : kSettingsKeys)
        entries.push_back({ QString::fromLatin1(entry.section), QString::fromLatin1(entry.key), entry.format(values) });
    writeIniKeys(path, entries);
}

void deleteSettingsFile(const QString& path)
{
    QFile::remove(path);
}

QString initialFolderFor(const QString& folder)
{
    if (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        && folder.at(folder.size() - 2) != QLatin1Char(':'))
        return folder.left(folder.size() - 1);
    return folder;
}

} // namespace quorvel
