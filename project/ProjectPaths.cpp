#include "project/ProjectPaths.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace quorvel {

namespace {

// Bytes as characters and back, one for one; '/' and '.' stay themselves,
// so QDir's lexical cleaning works on any name.
QString asLatin1(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

QByteArray fromLatin1(const QString& text)
{
    return text.toLatin1();
}

QString absoluteCleaned(const QByteArray& path)
{
    QString text = asLatin1(path);
    if (!QDir::isAbsolutePath(text))
        text = asLatin1(QFile::encodeName(QDir::currentPath())) + QLatin1Char('/') + text;
    return QDir::cleanPath(text);
}

} // namespace

QByteArray storedEntryPath(const QByteArray& path, const QByteArray& folder)
{
    const QString cleaned = absoluteCleaned(path);
    const QString base = absoluteCleaned(folder);
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    if (cleaned.size() > prefix.size() && cleaned.startsWith(prefix))
        return fromLatin1(cleaned.mid(prefix.size()));
    return fromLatin1(cleaned);
}

QByteArray resolvedEntryPath(const QByteArray& stored, const QByteArray& folder)
{
    const QString text = asLatin1(stored);
    if (QDir::isAbsolutePath(text))
        return fromLatin1(QDir::cleanPath(text));
    return fromLatin1(QDir::cleanPath(absoluteCleaned(folder) + QLatin1Char('/') + text));
}

bool isUtf8(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

} // namespace quorvel
