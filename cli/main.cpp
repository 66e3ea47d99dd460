// quorvel-cli: the document build without a window.
#include "cli/BatchMode.h"
#include "cli/CliOptions.h"
#include "cli/CommandLineEntries.h"
#include "cli/OutcomeLine.h"
#include "cli/RawArguments.h"
#include "core/CancelCheck.h"
#include "core/DataDir.h"
#include "core/DisplayText.h"
#include "core/Error.h"
#include "core/FileIO.h"
#include "core/Translation.h"
#include "core/UniqueFd.h"
#include "document/DocumentBuild.h"
#include "document/GameCode.h"
#include "document/OutputTarget.h"
#include "document/Packer.h"
#include "document/ProgramRunner.h"
#include "pages/EntryCollection.h"
#include "pages/PageLayout.h"
#include "pages/PageProduction.h"
#include "pages/SkipTexts.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSet>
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

// The entries skipped so far, by their index.
using SkippedEntries = QSet<int>;

PageProgress stderrProgress(const QStringList& paths, SkippedEntries& skipped)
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
    progress.entrySkipped = [paths, &skipped](int index, const QString& message) {
        skipped.insert(index);
        std::fprintf(stderr, "%s\n", qPrintable(skippedEntryText(shown(paths[index]), shown(message))));
    };
    progress.entryNote = [](int, const QString& note) { std::fprintf(stderr, "note: %s\n", qPrintable(shown(note))); };
    progress.entryPrepared = [paths](int index, const QString& note) {
        std::fprintf(stderr, "note: %s: %s\n", qPrintable(shown(paths[index])), qPrintable(shown(note)));
    };
    progress.cancelled = stopRequested;
    return progress;
}

// --strict's refusal, after the skipped entries were listed.
Error strictRefusal(const SkippedEntries& skipped, const char* nothingMade)
{
    return Error(strictRefusalMessage(int(skipped.size()), nothingMade));
}

// The exit status of a run that made its pages or its document.
int finished(const Outcome& outcome)
{
    // Scripts read stderr: the summary is for a person at a terminal.
    if (::isatty(STDERR_FILENO))
        std::fprintf(stderr, "%s\n", qPrintable(shown(outcomeLine(outcome))));
    return outcome.skippedEntries > 0 ? kExitSkipped : kExitSuccess;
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

int buildDocument(const CliOptions& cli, const EntryList& entries, const QString& gameCode,
    const PageOptions& pageOptions, const RawArguments& raw)
{
    DocumentRequest request;
    request.entries = entries;
    request.gameCode = gameCode;
    request.options = pageOptions;
    request.dataDir = dataDirectory();
    request.packerDir = findPackerDir(QCoreApplication::applicationDirPath());
    request.removeWorkDirOnFailure = true;
    // What can be checked is checked before the long work.
    if (request.packerDir.isEmpty())
        throw Error(packerMissingMessage());
    const OutputTarget output = raw.output(cli);
    output.check(request.entries);

    SkippedEntries skipped;
    DocumentHooks hooks;
    hooks.pages = stderrProgress(entryPaths(entries), skipped);
    hooks.pagesMade = [&](int) {
        if (cli.strict && !skipped.isEmpty())
            throw strictRefusal(skipped, "no document was made");
    };
    hooks.warning = printError;
    hooks.waiting = [] { std::fputs("quorvel-cli: waiting for another build to finish\n", stderr); };
    hooks.deliver = [&](const QString&) { output.deliver(request.dataDir); };
    const int pages = makeDocument(request, hooks);
    return finished({ pages, int(skipped.size()), output.shown(), false });
}

int writePagesOnly(const CliOptions& cli, const EntryList& entries, const PageOptions& pageOptions)
{
    const QString& folder = *cli.pagesOnlyDir;
    const UniqueFd claim = claimPagesFolder(folder);
    SkippedEntries skipped;
    const ProducedPages pages
        = producePages(entries, folder, pageOptions, stderrProgress(entryPaths(entries), skipped));
    if (pages.count == 0)
        throw Error(noPageMadeMessage());
    if (cli.strict && !skipped.isEmpty()) {
        // The folder was claimed empty: what is in it now are these pages.
        for (int page = 0; page < pages.count; ++page)
            QFile::remove(folder + QLatin1Char('/') + pageFileName(page));
        throw strictRefusal(skipped, "no pages were kept");
    }
    return finished({ pages.count, int(skipped.size()), folder, true });
}

// --list, --check and --extract: the packer does them, with its own output
// and exit status; SIGINT and SIGTERM stop it.
int runDocumentTool(const CliOptions& cli)
{
    const QString packerDir = findPackerDir(QCoreApplication::applicationDirPath());
    if (packerDir.isEmpty())
        throw Error(packerMissingMessage());
    QStringList arguments = { QStringLiteral("--") + cli.tool, cli.toolDocument };
    if (cli.tool == QLatin1String("extract"))
        arguments << cli.files.first();
    ChildOptions child;
    child.dieWithParent = true;
    std::fflush(stdout);
    const RunResult result = RunAndWait(
        QStringLiteral("open"), packerDir + QLatin1Char('/') + packerFileName(), arguments, QString(), 0, true,
        [] { throwIfCancelled(stopRequested); }, child);
    // The packer's standard error line by line, with the names given rather
    // than their links; its line ends stay line ends.
    QStringList lines = QString::fromLocal8Bit(result.errorOutput).split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = shown(line);
    QString errorText = lines.join(QLatin1Char('\n'));
    if (!errorText.isEmpty() && !errorText.endsWith(QLatin1Char('\n')))
        errorText += QLatin1Char('\n');
    std::fputs(errorText.toLocal8Bit().constData(), stderr);
    switch (result.stage) {
    case RunResult::Stage::Exited:
        return result.exitCode;
    case RunResult::Stage::NoExitCode:
        throw Error(QStringLiteral("The packer ended without an exit code: %1").arg(result.error));
    default:
        throw Error(QStringLiteral("The packer could not be started: %1").arg(result.error));
    }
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
        return kExitUsage;
    }
    CliOptions cli = parsed.options;

    try {
        // The packer takes a folder by its name: a link to it would be refused.
        if (cli.tool == QLatin1String("extract") && cli.files.first().contains(QChar(0x7f))) {
            printError(QStringLiteral("--extract needs a folder whose name is UTF-8"));
            return kExitUsage;
        }
        raw.resolve(cli);
        if (!cli.tool.isEmpty())
            return runDocumentTool(cli);
        // A settings file named on the command line must be there: a typo
        // must not quietly build with the defaults.
        if (cli.configPath) {
            if (const QString problem = unreadableFileReason(*cli.configPath); !problem.isEmpty()) {
                printError(QStringLiteral("cannot read --config %1: %2").arg(*cli.configPath, problem));
                return kExitUsage;
            }
        }
        if (cli.batchDir)
            return runBatchMode(cli, stopRequested, printError);
        // A folder stands for its pictures and text files, as when dropped on the window.
        cli.files = expandFolders(cli.files);
        if (cli.files.isEmpty())
            throw Error(QStringLiteral("The folders given hold no pictures or text files"));
        const CommandLineEntries given = commandLineEntries(cli.files, cli.preparation, raw);
        if (given.entries.isEmpty())
            throw Error(QStringLiteral("The projects given hold no entries"));
        const QString settingsPath = cli.configPath.value_or(dataDirectory() + QLatin1Char('/') + settingsFileName());
        Settings settings;
        loadSettings(settingsPath, settings);
        if (const QString warning = settingsFileWarning(settingsPath); !warning.isEmpty())
            printError(warning);
        // The command line overrides the projects, which override the settings file.
        std::optional<QString> gameCode = cli.gameCode;
        for (const Project& project : given.projects) {
            applyProjectChoices(project, settings);
            if (!gameCode)
                gameCode = project.gameCode;
        }
        Settings chosen = applyCliOverrides(settings, cli);
        // A size no text page can show (a settings file's Size=2147483647) becomes the largest one that can.
        if (const QString note = fitFontToTextPages(chosen); !note.isEmpty())
            std::fprintf(stderr, "note: %s\n", qPrintable(shown(note)));
        PageOptions pageOptions = pageOptionsFrom(chosen);
        pageOptions.text.charsetChosen = cli.charset.has_value();
        if (cli.pagesOnlyDir)
            return writePagesOnly(cli, given.entries, pageOptions);
        if (!gameCode) {
            printError(QStringLiteral("give --game-code CODE: the project names no game code"));
            return kExitUsage;
        }
        if (!isValidGameCode(*gameCode))
            throw Error(QStringLiteral("The project's game code %1 is not a known prefix and five digits, e.g. "
                                       "SLUS00594; give --game-code CODE")
                            .arg(*gameCode));
        return buildDocument(cli, given.entries, *gameCode, pageOptions, raw);
    } catch (const Cancelled& cancelled) {
        printError(cancelled.message());
        return 128 + int(stopSignal);
    } catch (const Error& error) {
        printError(error.message());
    } catch (const std::exception& error) {
        printError(QString::fromLocal8Bit(error.what()));
    }
    return kExitFailed;
}
