#include "document/DocumentBuild.h"

#include "core/Error.h"
#include "core/FileIO.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace quorvel {

const QStringList& gameCodePrefixes()
{
    static const QStringList prefixes = {
        QStringLiteral("SCUS"),
        QStringLiteral("SLUS"),
        QStringLiteral("SLES"),
        QStringLiteral("SCES"),
        QStringLiteral("SCED"),
        QStringLiteral("SLPS"),
        QStringLiteral("SLPM"),
        QStringLiteral("SCPS"),
        QStringLiteral("SLED"),
        QStringLiteral("SLPS"),
        QStringLiteral("SIPS"),
        QStringLiteral("ESPM"),
    };
    return prefixes;
}

bool isValidGameCode(const QString& code)
{
    if (code.size() != 9 || !gameCodePrefixes().contains(code.left(4)))
        return false;
    for (int i = 4; i < 9; ++i) {
        if (code[i] < QLatin1Char('0') || code[i] > QLatin1Char('9'))
            return false;
    }
    return true;
}

namespace {

bool nameTaken(const QString& path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

QString chooseWorkDir(const QString& dataDir, const QString& gameCode)
{
    const QString base = dataDir + QLatin1Char('/') + gameCode;
    QString candidate = base;
    for (int n = 1; nameTaken(candidate); ++n)
        candidate = base + QStringLiteral("(%1)").arg(n);
    return candidate;
}

FileStamp FileStamp::of(const QString& path)
{
    struct stat st { };
    FileStamp stamp;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.inode = st.st_ino;
    stamp.changeSeconds = st.st_ctim.tv_sec;
    stamp.changeNanoseconds = st.st_ctim.tv_nsec;
    stamp.size = st.st_size;
    return stamp;
}

void runPacker(const QString& packerPath, const QString& gameCode, const QString& workDir, const QString& dataDir,
    const EventPump& pump)
{
    const QString document = dataDir + QLatin1Char('/') + documentFileName();
    const FileStamp before = FileStamp::of(document);
    const QString folderName = QFileInfo(workDir).fileName();
    constexpr unsigned short kHidden = 0;
    const RunResult result
        = RunAndWait(QStringLiteral("open"), packerPath, { gameCode, folderName }, dataDir, kHidden, true, pump);
    switch (result.stage) {
    case RunResult::Stage::StartFailed:
        throw Error(result.error);
    case RunResult::Stage::NoExitCode:
        throw Error(QStringLiteral("The packer ended abnormally (%1); no document was made.").arg(result.error));
    case RunResult::Stage::Started:
    case RunResult::Stage::Exited:
        break;
    }
    if (result.exitCode != 0)
        throw Error(QStringLiteral("The packer failed (exit code %1); no document was made.").arg(result.exitCode));
    const FileStamp after = FileStamp::of(document);
    if (!after.exists || after == before)
        throw Error(QStringLiteral("The packer wrote no %1; no document was made.").arg(documentFileName()));
}

void deliverDocument(const QString& dataDir, const QString& target)
{
    const QString document = dataDir + QLatin1Char('/') + documentFileName();
    const FileStamp source = FileStamp::of(document);
    const FileStamp existing = FileStamp::of(target);
    if (existing.exists && existing.inode == source.inode
        && QFileInfo(target).canonicalFilePath() == QFileInfo(document).canonicalFilePath())
        return; // the chosen path is the document itself
    moveFileReplacing(document, target);
}

} // namespace quorvel
