// File-layer helpers shared by the core: whole-file reads with a clear
// message and a size cap, and atomic replacement of a file. The replacement
// is written on POSIX calls rather than QSaveFile because QSaveFile ignores a
// failed fsync and does not sync the folder after its rename.
#pragma once

#include "core/UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace quorvel {

// Largest source file read whole (pictures and text files).
constexpr std::int64_t kMaxSourceFileBytes = std::int64_t(1) << 30;

// The system's reason for the last failed call (errno), in words.
QString systemReason(int errnoValue);

// The reason for a failed file call as the file layer's German sentences
// end: a sentence of our own, in the user's language, for what users meet
// most (missing, no permission, a folder, disk full, read-only, too large),
// the system's reason for the rest.
QString fileReason(int errnoValue);

// Reads a regular file whole. Throws Error("Datei <path> kann nicht geöffnet
// werden. <reason>") when it is missing, not a regular file, unreadable or
// larger than maxBytes.
QByteArray readWholeFile(const QString& path, std::int64_t maxBytes = kMaxSourceFileBytes);

// A regular file read front to back in blocks, so that a large file never
// needs to be in memory whole. Opening checks and messages are those of
// readWholeFile.
class FileBlockReader {
public:
    explicit FileBlockReader(const QString& path, std::int64_t maxBytes = kMaxSourceFileBytes);
    FileBlockReader(const FileBlockReader&) = delete;
    FileBlockReader& operator=(const FileBlockReader&) = delete;

    // The file's size when it was opened.
    std::int64_t size() const { return size_; }
    // Up to `maxBytes` next bytes; empty at the end. Throws Error like
    // readWholeFile when a read fails.
    QByteArray read(qsizetype maxBytes);

private:
    QString path_;
    std::int64_t size_ = 0; // before fd_: opening it sets the size
    UniqueFd fd_;
};

// Writes bytes to a fresh file (replacing one of that name, not atomically).
// Throws Error naming the path and the reason; a file it could not write
// whole is removed.
void writeFile(const QString& path, const QByteArray& bytes);

// Replaces `path` with `bytes` so that a reader sees the old file or the new
// one, never a torn one: temporary file in the same folder, flushed, renamed
// over the target. The new file gets the permission bits `mode`, or 0644
// less the umask when it is negative. Throws Error on failure and leaves the
// old file alone.
void writeFileAtomic(const QString& path, const QByteArray& bytes, int mode = -1);

// Where a move across filesystems copies to: an unnamed file in the target's
// folder (O_TMPFILE), which vanishes with a process killed mid-copy and gets
// a name only for the instant before it is renamed over the target, or,
// where the filesystem has no such files, a named temporary beside the
// target. Named is there for tests of the fallback.
enum class CopyTemporary { UnnamedWherePossible, Named };

// Moves `source` to `target`, replacing a file there atomically: a rename
// where both lie on one filesystem, else a copy into a temporary file beside
// the target (in bounded blocks, so memory does not grow with the file),
// flushed and renamed over it, then the source removed. Throws
// Error with the reason; on failure the source stays where it was.
void moveFileReplacing(const QString& source, const QString& target);

// The same for a target given as the system's bytes (a name that is not
// UTF-8), named `shownTarget` in messages.
void moveFileReplacing(const QString& source, const QByteArray& nativeTarget, const QString& shownTarget,
    CopyTemporary temporary = CopyTemporary::UnnamedWherePossible);

} // namespace quorvel
