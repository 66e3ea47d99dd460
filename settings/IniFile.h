// Initialization files on disk: read a key, or write keys by replacing the
// whole file atomically, so that a reader (or a crash) never meets a torn file.
#pragma once

#include "settings/IniDocument.h"

#include <QString>
#include <optional>
#include <vector>

namespace quorvel {

// Larger files read as empty and are not written.
constexpr qint64 kMaxIniFileBytes = 64 * 1024 * 1024;

struct IniEntry {
    QString section;
    QString key;
    QString value;
};

// The file's text; an empty document when the file is missing or unreadable.
IniDocument readIniFile(const QString& path);

// True when the file is there and held in UTF-16 (a byte-order mark, or a NUL
// in one of its first two bytes), which reads as no keys at all.
bool isUtf16IniFile(const QString& path);

// One value, nullopt when the file, the section or the key is missing.
std::optional<QString> readIniKey(const QString& path, const QString& section, const QString& key);

// Sets the entries in order (as IniDocument::setValue does) and replaces the
// file with the result in one atomic write that keeps its permissions; a
// missing file is created, a missing folder is not. A symbolic link is
// written through: its target is replaced and the link stays. Leftover
// temporary files of earlier interrupted writes beside the file are removed
// first. Throws Error("In <path> kann nicht geschrieben werden") when the file
// is read-only, not a readable regular file, a value holds a line break, or
// the write fails, with a further sentence when the file is larger than
// kMaxIniFileBytes or held in UTF-16; the file is then left as it was.
void writeIniKeys(const QString& path, const std::vector<IniEntry>& entries);

void writeIniKey(const QString& path, const QString& section, const QString& key, const QString& value);

} // namespace quorvel
