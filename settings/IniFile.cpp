#include "settings/IniFile.h"

#include "core/Error.h"
#include "core/FileIO.h"

#include <QDir>
#include <QFileInfo>

namespace quorvel {

namespace {

Error cannotWrite(const QString& path)
{
    return Error(QStringLiteral("In %1 kann nicht geschrieben werden").arg(path));
}

// writeFileAtomic names its temporary files "<name>.tmp-" plus six characters.
constexpr qsizetype kTemporarySuffixLength = 6;

void removeLeftoverTemporaries(const QString& path)
{
    const QFileInfo target(path);
    const QString prefix = target.fileName() + QStringLiteral(".tmp-");
    QDir folder = target.absoluteDir();
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (name.size() == prefix.size() + kTemporarySuffixLength && name.startsWith(prefix))
            folder.remove(name);
    }
}

IniDocument readForUpdate(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    if (!info.isFile() || !info.isWritable())
        throw cannotWrite(path);
    try {
        return IniDocument(readWholeFile(path, kMaxIniFileBytes));
    } catch (const Error&) {
        throw cannotWrite(path);
    }
}

} // namespace

IniDocument readIniFile(const QString& path)
{
    try {
        return IniDocument(readWholeFile(path, kMaxIniFileBytes));
    } catch (const Error&) {
        return {};
    }
}

std::optional<QString> readIniKey(const QString& path, const QString& section, const QString& key)
{
    return readIniFile(path).value(section, key);
}

void writeIniKeys(const QString& path, const std::vector<IniEntry>& entries)
{
    IniDocument document = readForUpdate(path);
    for (const IniEntry& entry : entries) {
        if (!document.setValue(entry.section, entry.key, entry.value))
            throw cannotWrite(path);
    }
    removeLeftoverTemporaries(path);
    try {
        writeFileAtomic(path, document.bytes());
    } catch (const Error&) {
        throw cannotWrite(path);
    }
}

void writeIniKey(const QString& path, const QString& section, const QString& key, const QString& value)
{
    writeIniKeys(path, { IniEntry { section, key, value } });
}

} // namespace quorvel
