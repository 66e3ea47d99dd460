// Small helpers for tests that work on real files in temporary folders.
#pragma once

#include <QByteArray>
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

// Where the built programs lie (quorvel, quorvel-cli, folvane.exe, ...).
QString binDir();
// The source tree's root.
QString sourceDir();

// Saves `bytes` as a seed file for the named fuzz target (fuzz-seeds/<target>/<name>).
void saveFuzzSeed(const QString& target, const QString& name, const QByteArray& bytes);

} // namespace quorvel::test
