// Small helpers for tests that work on real files in temporary folders.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

namespace quorvel::test {

// A fresh temporary folder, removed after the test.
class TempDir {
public:
    TempDir();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

void writeBytes(const QString& path, const QByteArray& bytes);
QByteArray readBytes(const QString& path);

// Every file and folder under `folder` by its relative path ("sub/" for a
// folder), with a file's bytes: two snapshots are equal when nothing in the
// folder was added, removed or changed.
QMap<QString, QByteArray> folderSnapshot(const QString& folder);

// Where the built programs lie (quorvel, quorvel-cli, folvane.exe, ...).
QString binDir();
// The source tree's root.
QString sourceDir();

// Saves `bytes` as a seed file for the named fuzz target (fuzz-seeds/<target>/<name>).
void saveFuzzSeed(const QString& target, const QString& name, const QByteArray& bytes);

} // namespace quorvel::test
