#include "settings/IniFile.h"

#include "core/Error.h"
#include "core/FileIO.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>

namespace quorvel {

namespace {

Error cannotWrite(const QString& path, const QString& reason = QString())
{
    QString message = QCoreApplication::translate("IniFile", "In %1 kann nicht geschrieben werden").arg(path);
    if (!reason.isEmpty())
        message += QStringLiteral(". ") + reason;
    return Error(message);
}

// writeFileAtomic names its temporary files "<name>.tmp-" plus six characters.
constexpr qsizetype kTemporarySuffixLength = 6;

// As many links as the system follows in one path.
constexpr int kMaxLinkHops = 40;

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

// The file that `path` names once every symbolic link is followed, so that a
// save replaces the link's target and keeps the link.
QString linkTarget(const QString& path)
{
    QString target = path;
    for (int hops = 0; QFileInfo(target).isSymLink(); ++hops) {
        if (hops == kMaxLinkHops)
            throw cannotWrite(path, systemReason(ELOOP));
        target = QFileInfo(target).symLinkTarget();
    }
    return target;
}

// A byte-order mark, or a NUL in one of the first two bytes of text that
// starts in ASCII.
bool looksLikeUtf16(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return true;
    return bytes.size() >= 2 && (bytes.at(0) == '\0') != (bytes.at(1) == '\0');
}

// The permission bits of an existing file, -1 when they cannot be read.
int permissionBits(const QString& path)
{
    struct stat status { };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

struct FileForUpdate {
    IniDocument document;
    int mode = -1; // the permission bits of the file, -1 for a new file
};

FileForUpdate readForUpdate(const QString& path, const QString& target)
{
    const QFileInfo info(target);
    if (!info.exists())
        return {};
    if (!info.isFile() || !info.isWritable())
        throw cannotWrite(path);
    if (info.size() > kMaxIniFileBytes)
        throw cannotWrite(path,
            QCoreApplication::translate("IniFile", "Die Datei ist zu groß (über %1 MiB) und bleibt unverändert")
                .arg(kMaxIniFileBytes >> 20));
    QByteArray bytes;
    try {
        bytes = readWholeFile(target, kMaxIniFileBytes);
    } catch (const Error&) {
        throw cannotWrite(path);
    }
    if (looksLikeUtf16(bytes))
        throw cannotWrite(path,
            QCoreApplication::translate("IniFile",
                "Die Datei ist in UTF-16 gespeichert; nur 8-Bit-Text kann geändert werden, sie bleibt unverändert"));
    return { IniDocument(std::move(bytes)), permissionBits(target) };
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

bool isUtf16IniFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && looksLikeUtf16(file.read(2));
}

std::optional<QString> readIniKey(const QString& path, const QString& section, const QString& key)
{
    return readIniFile(path).value(section, key);
}

void writeIniKeys(const QString& path, const std::vector<IniEntry>& entries)
{
    const QString target = linkTarget(path);
    FileForUpdate file = readForUpdate(path, target);
    for (const IniEntry& entry : entries) {
        if (!file.document.setValue(entry.section, entry.key, entry.value))
            throw cannotWrite(path);
    }
    removeLeftoverTemporaries(target);
    try {
        writeFileAtomic(target, file.document.bytes(), file.mode);
    } catch (const Error&) {
        throw cannotWrite(path);
    }
}

void writeIniKey(const QString& path, const QString& section, const QString& key, const QString& value)
{
    writeIniKeys(path, { IniEntry { section, key, value } });
}

} // namespace quorvel
