// The command line of quorvel-cli, parsed into values.
#pragma once

#include "settings/Settings.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel {

struct CliOptions {
    QStringList files;
    std::optional<QString> pagesOnlyDir;
    std::optional<QString> gameCode;
    std::optional<QString> output;
    std::optional<QString> configPath;
    bool help = false;
    bool version = false;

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

struct CliParseResult {
    CliOptions options;
    QString error; // empty when the command line is good
};

// Parses the arguments after the program name. Needs no application object.
CliParseResult parseCliArguments(const QStringList& arguments);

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
