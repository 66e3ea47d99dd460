#include "core/DataDir.h"

#include <QDir>
#include <QFile>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace quorvel {

namespace {

// The account's home folder from the password database, for a process
// started without HOME (cron, systemd units, env -i).
QString accountHome()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(std::size_t(size > 0 ? size : 16384));
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return QString();
    return QFile::decodeName(found->pw_dir);
}

// An XDG base folder: the variable when it holds an absolute path, else
// `fallback` below the home folder.
QString xdgFolder(const char* variable, const QString& fallback)
{
    const QString xdg = qEnvironmentVariable(variable);
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        home = accountHome();
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        return QString();
    return QDir::cleanPath(home + fallback);
}

} // namespace

QString SpecialFolderPath(SpecialFolder folder)
{
    switch (folder) {
    case SpecialFolder::ApplicationData:
        return xdgFolder("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    case SpecialFolder::State:
        return xdgFolder("XDG_STATE_HOME", QStringLiteral("/.local/state"));
    }
    return QString();
}

QString dataDirectory()
{
    QString base = SpecialFolderPath(SpecialFolder::ApplicationData);
    if (base == QLatin1String("/"))
        base.clear();
    return base + QStringLiteral("/Quorvel");
}

QString stateDirectory()
{
    const QString base = SpecialFolderPath(SpecialFolder::State);
    if (base.isEmpty())
        return QString();
    return QDir::cleanPath(base + QStringLiteral("/quorvel"));
}

} // namespace quorvel
