// The command line of quorvel-cli, parsed into values.
#pragma once

#include "core/PagePreparation.h"
#include "settings/Settings.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace quorvel {

struct CliOptions {
    QStringList files;
    std::optional<QString> pagesOnlyDir;
    std::optional<QString> gameCode;
    std::optional<QString> output;
    std::optional<QString> configPath;
    // --batch and its options (cli/BatchMode.h).
    std::optional<QString> batchDir;
    std::optional<QString> outputDir;
    std::optional<int> jobs;
    bool force = false;
    bool help = false;
    bool version = false;
    bool completionWords = false; // the bash completion's words (hidden)
    bool strict = false; // no document when any entry would be skipped
    // How the pictures and PDF pages named on the command line are prepared
    // (a project's entries keep their own).
    PagePreparation preparation;
    // A document tool run by the packer: "list", "check" or "extract" on
    // toolDocument (extract writes into the one FILE, a folder).
    QString tool;
    QString toolDocument;

    // Overrides of the loaded settings.
    std::optional<int> compression;
    std::optional<int> textHeight;
    std::optional<ColorRef> background;
    std::optional<QString> fontName;
    std::optional<int> fontSize;
    std::optional<int> fontStyle;
    std::optional<ColorRef> fontColor;
    std::optional<int> charset;
    std::optional<bool> addFileName;
};

// One option of quorvel-cli: the parser, the help text and the bash
// completion's words all come from the table of these.
struct CliOption {
    QString name; // without "--"
    QString valueName; // empty for a flag
    QString help;
    QStringList completions; // the value's words; "<file>" or "<dir>" for paths
    // Takes the option's value (empty for a flag); false when it is bad.
    std::function<bool(CliOptions&, const QString& value)> apply;
    // Why a value that `apply` refused is bad, as one line; when empty, the
    // line is "bad value for --NAME: VALUE".
    std::function<QString(const QString& value)> explain = {};
};

// The options in the order of the help text.
const QList<CliOption>& cliOptionTable();

// For the bash completion: "options --a --b ...", then a line per option with
// a value: "--name word word" (the value's words, "<file>"/"<dir>" for paths).
// A flag with words (--split) offers "--name=word" among the options.
QString cliCompletionWords();

struct CliParseResult {
    CliOptions options;
    QString error; // empty when the command line is good
};

// Parses the arguments after the program name. Needs no application object.
CliParseResult parseCliArguments(const QStringList& arguments);

// Whether `path` names a project file (.quorvel).
bool isProjectPath(const QString& path);

// The exit statuses scripts can trust.
enum CliExit {
    kExitSuccess = 0,
    kExitFailed = 1, // no document, or the pages failed
    kExitUsage = 2,
    kExitSkipped = 3, // made, but some entries were skipped
};

// The help text: every option, the modes and the exit codes.
QString cliUsage();

// "quorvel-cli 0.21".
QString cliVersion();

// The loaded settings with the command line's overrides applied (ranges
// clamped as the window's controls clamp them).
Settings applyCliOverrides(Settings settings, const CliOptions& options);

// "#RRGGBB" as a platform colour value; nullopt when malformed.
std::optional<ColorRef> parseHexColor(const QString& text);

} // namespace quorvel
