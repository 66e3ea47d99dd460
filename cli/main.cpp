// quorvel-cli: the document build without a window.
#include "document/DocumentBuild.h"
#include "pages/PageProduction.h"
#include "cli/CliOptions.h"
#include "core/DataDir.h"
#include "core/Error.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <unistd.h>

using namespace quorvel;

namespace {

void printError(const QString& message)
{
    std::fprintf(stderr, "quorvel-cli: %s\n", qPrintable(message));
}

QtMessageHandler qtMessageHandler = nullptr;

// Qt's own debug, info and warning lines (such as "QStandardPaths:
// XDG_RUNTIME_DIR not set" when run as root) would mix with ours on stderr;
// only critical and fatal ones get through.
void keepSeriousMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtCriticalMsg && type != QtFatalMsg)
        return;
    if (qtMessageHandler)
        qtMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

PageOptions pageOptionsFrom(const Settings& settings)
{
    PageOptions options;
    options.compression = settings.compression;
    options.text.pageHeight = settings.textHeight;
    options.text.background = settings.textBackground;
    options.text.font = settings.font;
    options.text.addFileName = settings.addFileName;
    options.text.compression = settings.compression;
    return options;
}

PageProgress stderrProgress(int entries)
{
    PageProgress progress;
    if (::isatty(STDERR_FILENO)) {
        progress.entryStarted = [entries](int index) {
            std::fprintf(stderr, "\r[%d/%d]", index + 1, entries);
            if (index + 1 == entries)
                std::fputc('\n', stderr);
            std::fflush(stderr);
        };
    }
    progress.entrySkipped = [](const QString& path, const QString& message) {
        std::fprintf(stderr, "skipped: %s: %s\n", qPrintable(path), qPrintable(message));
    };
    return progress;
}

void preparePagesFolder(const QString& folder)
{
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder))
        throw Error(QStringLiteral("Cannot create the folder %1").arg(folder));
    if (!dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty())
        throw Error(QStringLiteral("The folder %1 is not empty").arg(folder));
}

int buildDocument(const CliOptions& cli, const PageOptions& pageOptions)
{
    const QString dataDir = dataDirectory();
    QDir().mkpath(dataDir);
    const QString workDir = chooseWorkDir(dataDir, *cli.gameCode);
    if (!QDir().mkpath(workDir))
        throw Error(QStringLiteral("Cannot create the work folder %1").arg(workDir));
    producePages(cli.files, workDir, pageOptions, stderrProgress(int(cli.files.size())));
    const QString packer = QCoreApplication::applicationDirPath() + QLatin1Char('/') + packerFileName();
    QString removeError;
    try {
        runPacker(packer, *cli.gameCode, workDir, dataDir);
    } catch (const Error&) {
        RemoveFolderTree(workDir, &removeError);
        throw;
    }
    if (!RemoveFolderTree(workDir, &removeError))
        printError(removeError);
    deliverDocument(dataDir, *cli.output);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qtMessageHandler = qInstallMessageHandler(keepSeriousMessages);
    // Text pages need fonts, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const CliParseResult parsed = parseCliArguments(app.arguments().mid(1));
    if (parsed.options.help) {
        std::fputs(qPrintable(cliUsage()), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::printf("%s\n", qPrintable(cliVersion()));
        return 0;
    }
    if (!parsed.error.isEmpty()) {
        printError(parsed.error);
        std::fputs("Run 'quorvel-cli --help' for the options.\n", stderr);
        return 2;
    }
    const CliOptions& cli = parsed.options;

    Settings settings;
    loadSettings(cli.configPath.value_or(dataDirectory() + QLatin1Char('/') + settingsFileName()), settings);
    const PageOptions pageOptions = pageOptionsFrom(applyCliOverrides(settings, cli));

    try {
        if (cli.pagesOnlyDir) {
            preparePagesFolder(*cli.pagesOnlyDir);
            producePages(cli.files, *cli.pagesOnlyDir, pageOptions, stderrProgress(int(cli.files.size())));
            return 0;
        }
        return buildDocument(cli, pageOptions);
    } catch (const Error& error) {
        printError(error.message());
        return 1;
    } catch (const std::exception& error) {
        printError(QString::fromLocal8Bit(error.what()));
        return 1;
    }
}
