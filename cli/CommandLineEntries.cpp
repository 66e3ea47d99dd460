#include "cli/CommandLineEntries.h"

#include "cli/CliOptions.h"

namespace quorvel {

CommandLineEntries commandLineEntries(const QStringList& files, const PagePreparation& preparation, RawArguments& raw)
{
    CommandLineEntries result;
    for (const QString& file : files) {
        if (!isProjectPath(file)) {
            result.entries << Entry { file, preparation, {} };
            continue;
        }
        Project project = readProject(file);
        for (const ProjectEntry& projectEntry : project.entries) {
            Entry entry = projectEntry.entry;
            if (!projectEntry.nativePath.isEmpty())
                entry.path = raw.linkFor(projectEntry.nativePath);
            result.entries << entry;
        }
        result.projects << std::move(project);
    }
    return result;
}

} // namespace quorvel
