#include "project/LastGameCode.h"

#include "core/DataDir.h"
#include "core/Error.h"
#include "core/FileIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace quorvel {

namespace {

// The file holds one code and a line break; anything far larger is not ours.
constexpr std::int64_t kMaxStateFileBytes = 64;

bool isGameCodeShape(const QString& code)
{
    if (code.size() != 9)
        return false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (i < 4 ? !(c >= u'A' && c <= u'Z') : !(c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}

// Makes `path` with mode 0700 unless a folder is there already.
bool makePrivateFolder(const QString& path)
{
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || QFileInfo(path).isDir();
}

} // namespace

QString lastGameCodePath()
{
    const QString folder = stateDirectory();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/last-game-code");
}

std::optional<QString> readLastGameCode()
{
    const QString path = lastGameCodePath();
    if (path.isEmpty())
        return std::nullopt;
    QByteArray bytes;
    try {
        bytes = readWholeFile(path, kMaxStateFileBytes);
    } catch (const Error&) {
        return std::nullopt;
    }
    const QString code = QString::fromLatin1(bytes).trimmed();
    if (!isGameCodeShape(code))
        return std::nullopt;
    return code;
}

bool writeLastGameCode(const QString& code)
{
    const QString path = lastGameCodePath();
    if (path.isEmpty() || !isGameCodeShape(code))
        return false;
    // The state home and our folder in it are private to the user (0700);
    // the folders above it are made as any other.
    const QString base = SpecialFolderPath(SpecialFolder::State);
    if (!QDir().mkpath(QFileInfo(base).absolutePath()) || !makePrivateFolder(base)
        || !makePrivateFolder(stateDirectory()))
        return false;
    try {
        writeFileAtomic(path, code.toLatin1() + '\n');
    } catch (const Error&) {
        return false;
    }
    return true;
}

} // namespace quorvel
