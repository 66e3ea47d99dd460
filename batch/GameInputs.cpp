#include "batch/GameInputs.h"

#include "core/Error.h"
#include "pages/EntryCollection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace quorvel {

namespace {

bool isRegularFile(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

QStringList projectFiles(const QString& folder)
{
    QStringList projects;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::System, QDir::Name)) {
        const QString path = dir.absoluteFilePath(name);
        if (QFileInfo(name).suffix() == projectFileSuffix() && isRegularFile(path))
            projects << path;
    }
    return projects;
}

} // namespace

GameInputs readGameInputs(const QString& folder)
{
    GameInputs inputs;
    const QStringList projects = projectFiles(folder);
    if (projects.size() > 1)
        throw Error(QStringLiteral("the folder holds %1 projects, %2 and %3")
                        .arg(projects.size())
                        .arg(QFileInfo(projects[0]).fileName(), QFileInfo(projects[1]).fileName()));
    if (projects.size() == 1) {
        inputs.projectPath = projects.front();
        inputs.project = readProject(inputs.projectPath);
        inputs.entries = entryList(inputs.project->entries);
        inputs.files << inputs.projectPath;
    } else {
        inputs.entries = entriesFromPaths(folderEntries(folder));
    }
    if (inputs.entries.isEmpty())
        throw Error(inputs.project
                ? QStringLiteral("the project %1 has no entries").arg(inputs.projectPath)
                : QStringLiteral("the folder holds no pictures, PDF files, documents or text files"));
    inputs.files += entryPaths(inputs.entries);
    return inputs;
}

} // namespace quorvel
