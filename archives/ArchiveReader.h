// An archive (zip, 7z, tar with gzip/xz/zstd/bzip2, rar) read as a stream of
// members through libarchive, each member's bytes kept in memory: nothing of
// an archive is ever written to disk, so member names ("../", absolute paths)
// and links cannot reach outside it. The members are handed out in natural
// order of their paths (core/NaturalOrder.h).
//
// Natural order needs every name before the first member, while compressed
// streams can only be read front to back. So a first pass lists the headers,
// reading each member's data while the kept bytes stay within
// ArchiveLimits::keptBytes and skipping the rest (a zip or 7z seeks past it).
// Then reading passes walk the archive in its own order for what the first
// did not keep: a member whose turn it is goes out at once, one that comes
// early is kept until its turn within the same budget, and one that does not
// fit is left to the next pass. Memory is thus bounded by that budget plus one
// member; an archive within the budget is read once, and a larger one stored
// in natural order (the usual case) takes one reading pass after the listing.
#pragma once

#include "core/CancelCheck.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace quorvel {

// True when the path's extension is one of archiveExtensions(), without
// regard to case: ".zip", ".cbz", ".7z", ".cb7", ".tar", ".tar.gz", ".tgz",
// ".tar.xz", ".txz", ".tar.zst", ".tzst", ".tar.bz2", ".tbz2", ".cbt", ".rar",
// ".cbr".
bool isArchivePath(const QString& path);

// The extensions above, without their leading ".", longest forms first.
QStringList archiveExtensions();

struct ArchiveLimits {
    // A member that grows past both marks is refused as a bomb.
    std::uint64_t bombRatio = 1000; // times the archive bytes read for it
    std::uint64_t bombFloor = std::uint64_t(64) << 20;
    std::uint64_t maxMemberBytes = std::uint64_t(1) << 30; // no member is larger than this
    int maxMembers = 100000; // headers, folders included
    std::uint64_t keptBytes = std::uint64_t(64) << 20; // members kept until their turn
};

// One member handed out: its path inside the archive as written there, its
// bytes, and its place among the members handed out (for progress).
struct ArchiveMember {
    QString name;
    QByteArray bytes;
    int position = 0;
    int count = 0;
};

struct ArchiveCallbacks {
    // Whether a regular member of this name is wanted; the others are passed
    // over without a word (a folder's "Thumbs.db"). Names that are archives
    // are never asked: an archive inside an archive is skipped with a message.
    std::function<bool(const QString& name)> wanted;
    // Takes each wanted member, in natural order of the names.
    std::function<void(ArchiveMember member)> take;
    // A wanted member that cannot be read (encrypted, a link, a bomb, damaged,
    // an archive in the archive), at its turn: the message names the member
    // ("c.png: encrypted"); the caller, who knows the archive, names that.
    std::function<void(const QString& message)> skipped;
    // Asked between members and while bytes arrive; may throw to stop.
    std::function<void()> poll;
};

// Reads the archive at `path` (see the header comment). Throws Error (whose
// message, like every message here, leaves the archive's name to the
// caller) when it cannot be opened or read at all, or has more than
// maxMembers members; damage after some members is reported through
// `skipped` for each wanted member it keeps from being read. Throws whatever
// the callbacks throw.
void readArchive(const QString& path, const ArchiveCallbacks& callbacks, const ArchiveLimits& limits = {});

// The same for an archive held in memory (the fuzz target's way in).
void readArchive(const QByteArray& bytes, const ArchiveCallbacks& callbacks, const ArchiveLimits& limits = {});

} // namespace quorvel
