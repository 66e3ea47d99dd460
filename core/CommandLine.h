// What the programs' command lines share: -h/--help and -v/--version, the
// parser's errors as one line, and help text under our own usage lines.
#pragma once

#include <QCommandLineParser>
#include <QString>

namespace quorvel {

// Adds -h/--help and -v/--version as plain flags. The programs answer them
// themselves on stdout with exit status 0: the parser's showHelp() and
// showVersion() need an application object and end the process.
void addHelpAndVersionOptions(QCommandLineParser& parser);

// A failed parse() as one line: "unknown option: --bogus",
// "missing value after '--compression'".
QString commandLineError(const QCommandLineParser& parser);

// The parser's help text with our usage lines in place of its own first line
// (which names the executable as started), then the notes.
QString commandLineHelp(const QCommandLineParser& parser, const QString& usage, const QString& notes);

// "program 0.21".
QString versionLine(const QString& program);

} // namespace quorvel
