// Writing a project file: the unknown keys first, the known ones over them,
// a check that the result reads back, then one atomic replacement.
#include "core/DisplayText.h"
#include "core/FileIO.h"
#include "project/Project.h"
#include "project/ProjectKeys.h"
#include "project/ProjectPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace quorvel {

namespace {

// "#RRGGBB" for a plain colour, the number for any other.
QJsonValue colorValue(ColorRef color)
{
    // Six hex digits hold 24 bits, so a colour outside 0 to 0xFFFFFF is stored as a plain number,
    // which keeps the bits that the # form has no room for.
    if (color < 0 || color > 0xFFFFFF)
        return color;
    // A ColorRef has red in its lowest byte while the text puts red first, so the outer bytes swap
    // places: 0x332211 becomes "#112233". Padding to six digits keeps leading zeros, as in
    // 0xFF0000, which becomes "#0000FF".
    const int rgb = ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
    return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0')).toUpper();
}

// Starts from the entry's unknown keys and then inserts or removes each known key, so a known key
// that also sits among the unknown ones cannot carry an old value into the file.
QJsonObject entryObject(const ProjectEntry& entry, const QByteArray& folder)
{
    QJsonObject object = entry.unknown;
    const QByteArray path = entry.nativePath.isEmpty() ? QFile::encodeName(entry.entry.path) : entry.nativePath;
    // An empty path stays empty (and is refused by the check before writing)
    // instead of turning into the working folder.
    const QByteArray stored = path.isEmpty() ? QByteArray() : storedEntryPath(path, folder);
    // JSON strings hold Unicode text, so a path that is not valid UTF-8 is kept exactly as Base64
    // of its bytes. Both branches settle both keys, which leaves pathBytes present only when it is
    // needed.
    if (isUtf8(stored)) {
        object.insert(projectkey::path, QFile::decodeName(stored));
        object.remove(projectkey::pathBytes);
    } else {
        object.insert(projectkey::pathBytes, QString::fromLatin1(stored.toBase64()));
        object.insert(projectkey::path, displayBytes(stored)); // for the reader's eyes only
    }
    const PagePreparation& preparation = entry.entry.preparation;
    // A setting at its default leaves no key. The value argument is evaluated even when it is then
    // dropped, so it must be computable for an absent setting too.
    const auto set = [&object](QLatin1StringView key, bool present, const QJsonValue& value) {
        if (present)
            object.insert(key, value);
        else
            object.remove(key);
    };
    set(projectkey::rotate, preparation.rotate != 0, preparation.rotate);
    // Built ahead of the call because the optional may be dereferenced only while it holds a
    // rectangle; without one, the empty array is passed and dropped.
    QJsonArray crop;
    if (preparation.crop)
        crop = { preparation.crop->x(), preparation.crop->y(), preparation.crop->width(), preparation.crop->height() };
    set(projectkey::crop, preparation.crop.has_value(), crop);
    set(projectkey::split, preparation.split != PagePreparation::Split::None,
        QString(
            preparation.split == PagePreparation::Split::RightFirst ? projectkey::rightFirst : projectkey::leftFirst));
    set(projectkey::deskew, preparation.deskew, true);
    set(projectkey::trim, preparation.trim, true);
    set(projectkey::clean, preparation.clean, true);
    set(projectkey::fitWidth, preparation.fitWidth, true);
    set(projectkey::prepare, preparation.scan, QString(projectkey::asScan));
    set(projectkey::pages, !entry.entry.pages.isAll(), entry.entry.pages.toString());
    return object;
}

QJsonObject textObject(const ProjectTextLook& look)
{
    QJsonObject object = look.unknown;
    // Tests whether a value is set, not what it is, so a set value of 0 or false is still written.
    const auto set = [&object](QLatin1StringView key, const auto& value, auto toJson) {
        if (value)
            object.insert(key, toJson(*value));
        else
            object.remove(key);
    };
    const auto plain = [](const auto& value) { return QJsonValue(value); };
    set(projectkey::font, look.font, plain);
    set(projectkey::size, look.size, plain);
    set(projectkey::style, look.style, [](int style) {
        QJsonArray words;
        // Bit i selects styleWords[i]: a style of 5 gives words 0 and 2. A set style of 0 gives an
        // empty array, which stays distinct from an unset style with no key.
        for (int i = 0; i < 4; ++i) {
            if (style & (1 << i))
                words.append(QString(projectkey::styleWords[i]));
        }
        return QJsonValue(words);
    });
    set(projectkey::color, look.color, colorValue);
    set(projectkey::charset, look.charset, plain);
    set(projectkey::background, look.background, colorValue);
    set(projectkey::height, look.height, plain);
    set(projectkey::fileNameHeading, look.fileNameHeading, plain);
    return object;
}

} // namespace

QByteArray formatProject(const Project& project, const QString& folder)
{
    QJsonObject object = project.unknown;
    // Inserted after the unknown keys are copied, so the current format version replaces one found
    // among them.
    object.insert(projectkey::version, kProjectFormatVersion);
    const QByteArray folderBytes = QFile::encodeName(folder);
    QJsonArray entries;
    for (const ProjectEntry& entry : project.entries)
        entries.append(entryObject(entry, folderBytes));
    object.insert(projectkey::entries, entries);
    if (project.gameCode)
        object.insert(projectkey::gameCode, *project.gameCode);
    else
        object.remove(projectkey::gameCode);
    if (project.compression)
        object.insert(projectkey::compression, *project.compression);
    else
        object.remove(projectkey::compression);
    const QJsonObject text = textObject(project.text);
    // Unknown keys of the text object count as well, so it is left out only when it holds nothing
    // at all.
    if (text.isEmpty())
        object.remove(projectkey::text);
    else
        object.insert(projectkey::text, text);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

void writeProject(const QString& path, const Project& project)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray bytes = formatProject(project, folder);
    // A value the reader would refuse (a crop of width 0, a game code with a
    // blank) is refused here, before the old file is replaced.
    parseProject(bytes, folder, path);
    // These are the same bytes that parseProject just read, against the same folder. Its result is
    // dropped, so only an exception from it keeps this line from running.
    writeFileAtomic(path, bytes);
}

} // namespace quorvel
