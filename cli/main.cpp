// quorvel-cli: the document build without a window.
#include "cli/BatchMode.h"
#include "cli/CliOptions.h"
#include "cli/RawArguments.h"
#include "core/CancelCheck.h"
#include "core/DataDir.h"
#include "core/DisplayText.h"
#include "core/Error.h"
#include "core/FileIO.h"
#include "core/Translation.h"
#include "core/UniqueFd.h"
#include "document/DocumentBuild.h"
#include "document/OutputTarget.h"
#include "document/Packer.h"
#include "pages/EntryCollection.h"
#include "pages/PageProduction.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;

namespace {

// Arguments kept as bytes: their links are shown as the names given.
const RawArguments* rawArguments = nullptr;

QString shown(const QString& text)
{
    return displayText(rawArguments ? rawArguments->shown(text) : text);
}

void printError(const QString& message)
{
    std::fprintf(stderr, "quorvel-cli: %s\n", qPrintable(shown(message)));
}

// SIGINT or SIGTERM, once received: the build stops at its next check
// (between entries and text pages, and while it waits for the packer), removes
// its work folder and exits with 128 + the signal's number.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void noteStopSignal(int signal)
{
    stopSignal = signal;
}

void installStopHandlers()
{
    struct sigaction action { };
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool stopRequested()
{
    return stopSignal != 0;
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

PageProgress stderrProgress(const QStringList& paths)
{
    const int entries = int(paths.size());
    PageProgress progress;
    if (::isatty(STDERR_FILENO)) {
        progress.entryStarted = [entries](int index) {
            std::fprintf(stderr, "\r[%d/%d]", index + 1, entries);
            if (index + 1 == entries)
                std::fputc('\n', stderr);
            std::fflush(stderr);
        };
    }
    progress.entrySkipped = [paths](int index, const QString& message) {
        std::fprintf(stderr, "skipped: %s: %s\n", qPrintable(shown(paths[index])), qPrintable(shown(message)));
    };
    progress.cancelled = stopRequested;
    return progress;
}

// Why `path` cannot be read as a file; empty when it can.
QString unreadableFileReason(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const UniqueFd fd(::open(native.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return systemReason(errno);
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0)
        return systemReason(errno);
    if (S_ISDIR(st.st_mode))
        return systemReason(EISDIR);
    return {};
}

// Claims the --pages-only folder for this run: made when missing, locked
// (flock, held until the process ends) so that a second run into the same
// folder is refused, and only then checked to hold no files.
UniqueFd claimPagesFolder(const QString& folder)
{
    QDir().mkpath(folder);
    UniqueFd fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        throw Error(QStringLiteral("Cannot create the folder %1: %2").arg(folder, systemReason(errno)));
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        throw Error(QStringLiteral("The folder %1 is being written by another run").arg(folder));
    if (!QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty())
        throw Error(QStringLiteral("The folder %1 is not empty").arg(folder));
    return fd;
}

int buildDocument(const CliOptions& cli, const PageOptions& pageOptions, const RawArguments& raw)
{
    DocumentRequest request;
    request.entries = entriesFromPaths(cli.files);
    request.gameCode = *cli.gameCode;
    request.options = pageOptions;
    request.dataDir = dataDirectory();
    request.packerDir = findPackerDir(QCoreApplication::applicationDirPath());
    request.removeWorkDirOnFailure = true;
    // What can be checked is checked before the long work.
    if (request.packerDir.isEmpty())
        throw Error(packerMissingMessage());
    const OutputTarget output = raw.output(cli);
    output.check(request.entries);

    DocumentHooks hooks;
    hooks.pages = stderrProgress(cli.files);
    hooks.warning = printError;
    hooks.waiting = [] { std::fputs("quorvel-cli: waiting for another build to finish\n", stderr); };
    hooks.deliver = [&](const QString&) { output.deliver(request.dataDir); };
    makeDocument(request, hooks);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    installStopHandlers();
    qtMessageHandler = qInstallMessageHandler(keepSeriousMessages);
    // Text pages need fonts, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    installTranslation(QCoreApplication::applicationDirPath());
    // argv as Qt left it: the arguments that are not UTF-8 are kept as bytes.
    RawArguments raw(argc, argv);
    rawArguments = &raw;

    const CliParseResult parsed = parseCliArguments(raw.arguments());
    if (parsed.options.help) {
        std::fputs(qPrintable(cliUsage()), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::printf("%s\n", qPrintable(cliVersion()));
        return 0;
    }
    if (parsed.options.completionWords) {
        std::fputs(qPrintable(cliCompletionWords()), stdout);
        return 0;
    }
    if (!parsed.error.isEmpty()) {
        printError(parsed.error);
        std::fputs("Run 'quorvel-cli --help' for the options.\n", stderr);
        return 2;
    }
    CliOptions cli = parsed.options;

    try {
        raw.resolve(cli);
        // A settings file named on the command line must be there: a typo
        // must not quietly build with the defaults.
        if (cli.configPath) {
            if (const QString problem = unreadableFileReason(*cli.configPath); !problem.isEmpty()) {
                printError(QStringLiteral("cannot read --config %1: %2").arg(*cli.configPath, problem));
                return 2;
            }
        }
        if (cli.batchDir)
            return runBatchMode(cli, stopRequested, printError);
        // A folder stands for its pictures and text files, as when dropped on the window.
        cli.files = expandFolders(cli.files);
        if (cli.files.isEmpty())
            throw Error(QStringLiteral("The folders given hold no pictures or text files"));
        const QString settingsPath = cli.configPath.value_or(dataDirectory() + QLatin1Char('/') + settingsFileName());
        Settings settings;
        loadSettings(settingsPath, settings);
        if (const QString warning = settingsFileWarning(settingsPath); !warning.isEmpty())
            printError(warning);
        const PageOptions pageOptions = pageOptionsFrom(applyCliOverrides(settings, cli));
        if (cli.pagesOnlyDir) {
            const UniqueFd claim = claimPagesFolder(*cli.pagesOnlyDir);
            producePages(entriesFromPaths(cli.files), *cli.pagesOnlyDir, pageOptions, stderrProgress(cli.files));
            return 0;
        }
        return buildDocument(cli, pageOptions, raw);
    } catch (const Cancelled& cancelled) {
        printError(cancelled.message());
        return 128 + int(stopSignal);
    } catch (const Error& error) {
        printError(error.message());
    } catch (const std::exception& error) {
        printError(QString::fromLocal8Bit(error.what()));
    }
    return 1;
}
