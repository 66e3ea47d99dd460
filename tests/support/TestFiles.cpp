#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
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

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path).toStdString());
    return file.readAll();
}

QString binDir() { return QStringLiteral(QUORVEL_BIN_DIR); }
QString sourceDir() { return QStringLiteral(QUORVEL_SOURCE_DIR); }

void saveFuzzSeed(const QString& target, const QString& name, const QByteArray& bytes)
{
    const QString folder = QStringLiteral(QUORVEL_SEED_DIR) + QLatin1Char('/') + target;
    QDir().mkpath(folder);
    writeBytes(folder + QLatin1Char('/') + name, bytes);
}

} // namespace quorvel::test
