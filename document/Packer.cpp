#include "document/Packer.h"

#include "core/DisplayText.h"
#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <sys/stat.h>

namespace quorvel {

namespace {

bool isRegularFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

bool packerFilesPresent(const QString& folder)
{
    return isRegularFile(folder + QLatin1Char('/') + packerFileName())
        && isRegularFile(folder + QLatin1Char('/') + packerRuntimeFileName());
}

// Identifies one state of a file, so a build can tell whether its packer
// wrote DOCUMENT.DAT anew or left an older one in place.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    long long changeSeconds = 0;
    long changeNanoseconds = 0;
    long long size = 0;

    static FileStamp of(const QString& path)
    {
        struct stat st { };
        FileStamp stamp;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return stamp;
        stamp.exists = true;
        stamp.device = st.st_dev;
        stamp.inode = st.st_ino;
        stamp.changeSeconds = st.st_ctim.tv_sec;
        stamp.changeNanoseconds = st.st_ctim.tv_nsec;
        stamp.size = st.st_size;
        return stamp;
    }
    bool operator==(const FileStamp&) const = default;
};

} // namespace

QString findPackerDir(const QString& programDir)
{
    const QString installed = QDir::cleanPath(programDir + QStringLiteral("/" QUORVEL_PACKER_FROM_BIN));
    for (const QString& folder : { programDir, installed }) {
        if (packerFilesPresent(folder))
            return folder;
    }
    return {};
}

QString packerReason(const QByteArray& errorOutput, const QStringList& pageSources)
{
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(errorOutput).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    QString reason = lines.join(QStringLiteral("; "));
    if (errorOutput.size() >= kCapturedErrorBytes)
        reason += QStringLiteral(" ...");
    static const QRegularExpression pageName(QStringLiteral("\\bpage ([0-9]{4,})\\.png\\b"));
    QStringList named;
    for (auto match = pageName.globalMatch(reason); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        bool ok = false;
        const int page = found.captured(1).toInt(&ok);
        if (!ok || page >= pageSources.size() || named.contains(found.captured(1)))
            continue;
        named << found.captured(1);
        reason += QStringLiteral(" (%1.png was made from %2)").arg(found.captured(1), pageSources[page]);
    }
    return displayText(reason);
}

void runPacker(const PackerRun& run, const EventPump& pump, const CancelCheck& cancelled)
{
    const QString document = run.dataDir + QLatin1Char('/') + documentFileName();
    const FileStamp before = FileStamp::of(document);
    const QString folderName = QFileInfo(run.workDir).fileName();
    const EventPump pumpOrCancel = [&] {
        if (pump)
            pump();
        throwIfCancelled(cancelled);
    };
    ChildOptions child;
    child.inheritedFd = run.inheritedFd;
    child.dieWithParent = true;
    constexpr unsigned short kHidden = 0;
    const RunResult result = RunAndWait(QStringLiteral("open"), run.packerPath, { run.gameCode, folderName },
        run.dataDir, kHidden, true, pumpOrCancel, child);
    // The packer's own words after our sentence, so "page 0000.png: ..." reaches the user.
    const auto withReason = [&](const QString& sentence) {
        const QString reason = packerReason(result.errorOutput, run.pageSources);
        return reason.isEmpty() ? sentence : sentence + QLatin1Char(' ') + reason;
    };
    switch (result.stage) {
    case RunResult::Stage::StartFailed:
        throw Error(result.error);
    case RunResult::Stage::NoExitCode:
        throw Error(
            withReason(QStringLiteral("The packer ended abnormally (%1); no document was made.").arg(result.error)));
    case RunResult::Stage::Started:
    case RunResult::Stage::Exited:
        break;
    }
    if (result.exitCode != 0)
        throw Error(
            withReason(QStringLiteral("The packer failed (exit code %1); no document was made.").arg(result.exitCode)));
    const FileStamp after = FileStamp::of(document);
    if (!after.exists || after == before)
        throw Error(
            withReason(QStringLiteral("The packer wrote no %1; no document was made.").arg(documentFileName())));
}

} // namespace quorvel
