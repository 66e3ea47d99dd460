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

} // namespace

QString SpecialFolderPath(SpecialFolder folder)
{
    switch (folder) {
    case SpecialFolder::ApplicationData: {
        const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
        if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
            return QDir::cleanPath(xdg);
        QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty() || !QDir::isAbsolutePath(home))
            home = accountHome();
        if (home.isEmpty() || !QDir::isAbsolutePath(home))
            return QString();
        return QDir::cleanPath(home + QStringLiteral("/.local/share"));
    }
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

} // namespace quorvel
