/*
 * Reads, writes and compares real files for tests, and throws std::runtime_error when a file
 * cannot be opened or fully written, so callers need no checks. Folder snapshots and fuzz seeds go
 * through the same read and write helpers.
 */
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace quorvel::test {

TempDir::TempDir()
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error(("cannot write " + path).toStdString());
}

QMap<QString, QByteArray> folderSnapshot(const QString& folder)
{
    QMap<QString, QByteArray> snapshot;
    const QDir root(folder);
    // Without Hidden and System, a stray dot file or broken link would go unnoticed.
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString name = root.relativeFilePath(info.filePath());
        // The slash keeps a folder distinct from a file of the same name, and empty folders count
        // too. An entry that is neither gets empty bytes.
        snapshot.insert(info.isDir() ? name + QLatin1Char('/') : name, info.isFile() ? readBytes(info.filePath()) : "");
    }
    return snapshot;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path).toStdString());
    return file.readAll();
}

QString binDir()
{
    return QStringLiteral(QUORVEL_BIN_DIR);
}
QString sourceDir()
{
    return QStringLiteral(QUORVEL_SOURCE_DIR);
}

void saveFuzzSeed(const QString& target, const QString& name, const QByteArray& bytes)
{
    const QString folder = QStringLiteral(QUORVEL_SEED_DIR) + QLatin1Char('/') + target;
    // The result is not checked here: if the folder is missing, writeBytes throws.
    QDir().mkpath(folder);
    writeBytes(folder + QLatin1Char('/') + name, bytes);
}

} // namespace quorvel::test
