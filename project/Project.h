// A project: the list's entries with their page preparation and page
// selection, and the build's choices (game code, compression, text look),
// saved as a .quorvel file (JSON, docs/project-format.md). Every choice is
// optional; keys this version does not read are kept and written back.
#pragma once

#include "core/Entry.h"
#include "core/FontSpec.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace quorvel {

struct Settings;

// The format version this program writes and the newest it reads.
constexpr int kProjectFormatVersion = 1;

// Larger project files are refused before they are parsed.
constexpr std::int64_t kMaxProjectFileBytes = std::int64_t(16) << 20;

inline QString projectFileSuffix()
{
    return QStringLiteral("quorvel");
}

struct ProjectEntry {
    // The path is absolute: a relative one in the file is resolved against
    // the project file's folder.
    Entry entry;
    // The path as the system's bytes when they are not UTF-8; entry.path then
    // shows them with "\xNN" escapes and cannot open the file. Empty for a
    // UTF-8 path.
    QByteArray nativePath;
    // The entry's keys this version does not read, written back as they came.
    QJsonObject unknown;

    bool operator==(const ProjectEntry&) const = default;
};

// The text look, each part absent unless the file names it.
struct ProjectTextLook {
    std::optional<QString> font; // face, at most 31 characters
    std::optional<int> size; // points; negative: pixels (FontSpec)
    std::optional<int> style; // FontStyleBit flags
    std::optional<ColorRef> color;
    std::optional<int> charset; // 0 to 255
    std::optional<ColorRef> background;
    std::optional<int> height; // kTextHeightRange
    std::optional<bool> fileNameHeading;
    QJsonObject unknown; // keys of "text" this version does not read

    bool operator==(const ProjectTextLook&) const = default;
};

struct Project {
    QList<ProjectEntry> entries;
    // Up to nine capital letters and digits, as the window holds it; a full
    // game code is checked by the build.
    std::optional<QString> gameCode;
    std::optional<int> compression; // kCompressionRange
    ProjectTextLook text;
    QJsonObject unknown; // top-level keys this version does not read

    bool operator==(const Project&) const = default;
};

// Project entries for plain entries (no unknown keys, UTF-8 paths).
QList<ProjectEntry> projectEntries(const EntryList& entries);
// The entries of a project as the build takes them.
EntryList entryList(const QList<ProjectEntry>& entries);

// Puts the choices the project names into `settings` (the game code is not
// among the settings); the others keep their values.
void applyProjectChoices(const Project& project, Settings& settings);
// Sets every choice of `project` but the game code from `settings`.
void takeProjectChoices(Project& project, const Settings& settings);

// Reads a project file. Throws Error naming the file and, where one is at
// fault, the entry and the key: a missing, unreadable or too large file,
// damaged JSON, a duplicate key, a newer format version, a missing
// "entries" list, a value of the wrong type or out of its range, an empty
// path or one holding NUL.
Project readProject(const QString& path);

// Writes the project to `path` in one atomic replacement (the old file stays
// whole when it fails). Entry paths below the file's folder are written
// relative to it. Throws Error when the file cannot be written.
void writeProject(const QString& path, const Project& project);

// The two halves of the above without the file: `folder` is the absolute
// folder relative paths belong to, `shownName` names the file in messages.
Project parseProject(const QByteArray& bytes, const QString& folder, const QString& shownName);
QByteArray formatProject(const Project& project, const QString& folder);

// The crash-restore project in the data folder: the window writes it after
// each change and removes it on a normal quit.
QString autosaveProjectPath();

} // namespace quorvel
