#include "cli/RawArguments.h"

#include "core/DisplayText.h"
#include "core/Error.h"
#include "core/FileIO.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

// A marker cannot come from a command line that Qt decoded: U+007F around it.
const QRegularExpression& markerPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\x{7f}quorvel-raw-([0-9]+)\\x{7f}"));
    return pattern;
}

bool survivesQt(const QByteArray& bytes)
{
    return QString::fromLocal8Bit(bytes).toLocal8Bit() == bytes;
}

// The last part of a path (trailing slashes ignored).
QByteArray lastPart(QByteArray bytes)
{
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    return bytes.mid(bytes.lastIndexOf('/') + 1);
}

// A name for the link: the escaped original when it is a usable file name,
// else its number with the escaped extension, so the extension rule still applies.
QString linkName(const QByteArray& bytes, int number)
{
    constexpr qsizetype kMaxNameBytes = 255;
    const QByteArray part = lastPart(bytes);
    const QString shown = displayBytes(part);
    if (!shown.isEmpty() && shown != QLatin1String(".") && shown != QLatin1String("..")
        && QFile::encodeName(shown).size() <= kMaxNameBytes)
        return shown;
    const qsizetype dot = part.lastIndexOf('.');
    const QString extension = dot < 0 ? QString() : displayBytes(part.mid(dot)).left(64);
    return QString::number(number) + extension;
}

} // namespace

RawArguments::RawArguments(int argc, char** argv)
{
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        if (survivesQt(bytes)) {
            arguments_ << QString::fromLocal8Bit(bytes);
            onlyFiles = onlyFiles || bytes == "--";
            continue;
        }
        // "--option=VALUE" keeps its option; "-x" and "--x" their dashes.
        const qsizetype equals = bytes.indexOf('=');
        if (!onlyFiles && bytes.startsWith("--") && equals > 2 && survivesQt(bytes.left(equals)))
            arguments_ << QString::fromLocal8Bit(bytes.left(equals + 1)) + markerFor(bytes.mid(equals + 1));
        else if (!onlyFiles && bytes.startsWith('-')) {
            const qsizetype dashes = bytes.startsWith("--") ? 2 : 1;
            arguments_ << QString::fromLatin1(bytes.left(dashes)) + markerFor(bytes.mid(dashes));
        } else
            arguments_ << markerFor(bytes);
    }
}

RawArguments::~RawArguments()
{
    for (auto it = madePaths_.crbegin(); it != madePaths_.crend(); ++it) {
        if (::unlink(it->constData()) != 0)
            ::rmdir(it->constData());
    }
    if (!folder_.isEmpty())
        ::rmdir(folder_.constData());
}

QString RawArguments::markerFor(const QByteArray& bytes)
{
    kept_ << bytes;
    return QStringLiteral("\x7fquorvel-raw-%1\x7f").arg(kept_.size() - 1);
}

std::optional<QByteArray> RawArguments::markedBytes(const QString& value) const
{
    QByteArray bytes;
    qsizetype done = 0;
    for (auto match = markerPattern().globalMatch(value); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        const qsizetype index = found.captured(1).toLongLong();
        if (index < 0 || index >= kept_.size())
            continue;
        bytes += value.mid(done, found.capturedStart() - done).toLocal8Bit() + kept_[index];
        done = found.capturedEnd();
    }
    if (done == 0)
        return std::nullopt;
    return bytes + value.mid(done).toLocal8Bit();
}

QByteArray RawArguments::absolute(const QByteArray& bytes) const
{
    if (bytes.startsWith('/'))
        return bytes;
    char* folder = ::getcwd(nullptr, 0);
    if (!folder)
        throw Error(QStringLiteral("Cannot read the current folder: %1").arg(systemReason(errno)));
    QByteArray path(folder);
    std::free(folder);
    return path + '/' + bytes;
}

QString RawArguments::linkTo(const QByteArray& target, const QString& shownTarget)
{
    if (folder_.isEmpty()) {
        QByteArray temp = qgetenv("TMPDIR");
        if (temp.isEmpty() || !temp.startsWith('/') || !survivesQt(temp))
            temp = "/tmp";
        QByteArray pattern = temp + "/quorvel-cli-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw Error(QStringLiteral("Cannot create a temporary folder in %1: %2")
                            .arg(QFile::decodeName(temp), systemReason(errno)));
        folder_ = pattern;
    }
    // One folder per link, so each link can bear the original's name.
    const int number = int(madePaths_.size());
    const QByteArray folder = folder_ + '/' + QByteArray::number(number);
    if (::mkdir(folder.constData(), 0700) != 0)
        throw Error(QStringLiteral("Cannot create a temporary folder: %1").arg(systemReason(errno)));
    madePaths_ << folder;
    const QByteArray link = folder + '/' + QFile::encodeName(linkName(target, number));
    if (::symlink(target.constData(), link.constData()) != 0)
        throw Error(QStringLiteral("Cannot create a link in a temporary folder: %1").arg(systemReason(errno)));
    madePaths_ << link;
    const QString linkPath = QFile::decodeName(link);
    // The longest first, so that no link is replaced inside a longer one.
    const auto before = std::find_if(shownAs_.begin(), shownAs_.end(),
        [&](const auto& shownLink) { return shownLink.first.size() < linkPath.size(); });
    shownAs_.insert(before, qMakePair(linkPath, shownTarget));
    return linkPath;
}

void RawArguments::resolve(CliOptions& options)
{
    const auto throughLink = [&](QString& value) {
        if (const std::optional<QByteArray> bytes = markedBytes(value))
            value = linkTo(absolute(*bytes), displayBytes(*bytes));
    };
    for (QString& file : options.files)
        throughLink(file);
    if (options.pagesOnlyDir) {
        // Made here, by its bytes, when missing: it cannot be made through the link.
        if (const std::optional<QByteArray> bytes = markedBytes(*options.pagesOnlyDir))
            ::mkdir(bytes->constData(), 0777);
        throughLink(*options.pagesOnlyDir);
    }
    if (options.configPath)
        throughLink(*options.configPath);
    throughLink(options.toolDocument);
    if (options.output) {
        if (const std::optional<QByteArray> bytes = markedBytes(*options.output))
            outputBytes_ = *bytes;
    }
    if (options.fontName) {
        if (const std::optional<QByteArray> bytes = markedBytes(*options.fontName))
            options.fontName = QString::fromLocal8Bit(*bytes);
    }
}

QString RawArguments::linkFor(const QByteArray& path)
{
    return linkTo(absolute(path), displayBytes(path));
}

QString RawArguments::shown(const QString& message) const
{
    if (kept_.isEmpty() && shownAs_.isEmpty())
        return message;
    QString text = message;
    for (const auto& [link, original] : shownAs_)
        text.replace(link, original);
    QString result;
    qsizetype done = 0;
    for (auto match = markerPattern().globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        const qsizetype index = found.captured(1).toLongLong();
        if (index < 0 || index >= kept_.size())
            continue;
        result += text.mid(done, found.capturedStart() - done) + displayBytes(kept_[index]);
        done = found.capturedEnd();
    }
    return result + text.mid(done);
}

OutputTarget RawArguments::output(const CliOptions& options) const
{
    if (!outputBytes_.isEmpty())
        return OutputTarget::fromBytes(outputBytes_, displayBytes(outputBytes_));
    return options.output ? OutputTarget::fromPath(*options.output) : OutputTarget();
}

} // namespace quorvel
