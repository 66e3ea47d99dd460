#include "project/Project.h"

#include "core/DataDir.h"
#include "settings/Settings.h"

namespace quorvel {

QList<ProjectEntry> projectEntries(const EntryList& entries)
{
    QList<ProjectEntry> result;
    result.reserve(entries.size());
    for (const Entry& entry : entries)
        result.append(ProjectEntry { entry, {}, {} });
    return result;
}

EntryList entryList(const QList<ProjectEntry>& entries)
{
    EntryList result;
    result.reserve(entries.size());
    for (const ProjectEntry& entry : entries)
        result.append(entry.entry);
    return result;
}

void applyProjectChoices(const Project& project, Settings& settings)
{
    const ProjectTextLook& text = project.text;
    settings.compression = project.compression.value_or(settings.compression);
    settings.font.name = text.font.value_or(settings.font.name);
    settings.font.pointSize = text.size.value_or(settings.font.pointSize);
    settings.font.style = text.style.value_or(settings.font.style);
    settings.font.color = text.color.value_or(settings.font.color);
    settings.font.charset = text.charset.value_or(settings.font.charset);
    settings.textBackground = text.background.value_or(settings.textBackground);
    settings.textHeight = text.height.value_or(settings.textHeight);
    settings.addFileName = text.fileNameHeading.value_or(settings.addFileName);
}

void takeProjectChoices(Project& project, const Settings& settings)
{
    ProjectTextLook& text = project.text;
    project.compression = settings.compression;
    text.font = settings.font.name;
    text.size = settings.font.pointSize;
    text.style = settings.font.style;
    text.color = settings.font.color;
    text.charset = settings.font.charset;
    text.background = settings.textBackground;
    text.height = settings.textHeight;
    text.fileNameHeading = settings.addFileName;
}

QString autosaveProjectPath()
{
    return dataDirectory() + QStringLiteral("/autosave.") + projectFileSuffix();
}

} // namespace quorvel
