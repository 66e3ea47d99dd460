// Command-line arguments that are not UTF-8. Qt decodes arguments and encodes
// file names as UTF-8, so a name such as "bad\xff.png" cannot pass through a
// QString. Each such argument is kept as its bytes: the command line given to
// the parser holds a marker in its place, and a file, folder or settings file
// named by it is reached through a symbolic link in a private temporary folder
// that points at the original bytes. The link bears the name's escaped form
// (so a text page's heading and the extension rule see the real name), and
// every message shows the escaped original instead of the link. --output is
// kept as its bytes and reached by them. A project's entries whose paths are
// not UTF-8 are reached through such links too.
#pragma once

#include "cli/CliOptions.h"
#include "document/OutputTarget.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel {

class RawArguments {
public:
    // Reads argv[1..argc) as Qt left them (after QGuiApplication took its own).
    RawArguments(int argc, char** argv);
    // Removes the links and their folder.
    ~RawArguments();
    RawArguments(const RawArguments&) = delete;
    RawArguments& operator=(const RawArguments&) = delete;

    // The arguments for the parser, with markers for the ones kept as bytes.
    const QStringList& arguments() const { return arguments_; }

    // Puts a link in place of each marker among the files, --output's
    // folder, --pages-only, --config and the document of --list, --check
    // and --extract; other values get the bytes decoded
    // as Qt would. Throws Error when the temporary folder cannot be made.
    void resolve(CliOptions& options);

    // A link to a file named by bytes that are not UTF-8 (a project's
    // entry), for the build to open; messages show it as the escaped bytes.
    // Throws Error when the link cannot be made.
    QString linkFor(const QByteArray& path);

    // `message` with each marker and link shown as the escaped original.
    QString shown(const QString& message) const;

    // Where --output names, by the bytes given; empty without --output.
    OutputTarget output(const CliOptions& options) const;

private:
    QString markerFor(const QByteArray& bytes);
    std::optional<QByteArray> markedBytes(const QString& value) const;
    QString linkTo(const QByteArray& bytes, const QString& name);
    QByteArray absolute(const QByteArray& bytes) const;

    QStringList arguments_;
    QList<QByteArray> kept_; // marker n stands for kept_[n]
    QByteArray folder_; // the private folder, once made
    QList<QByteArray> madePaths_; // links and folders inside it, in the order made
    QList<QPair<QString, QString>> shownAs_; // link path, escaped original
    QByteArray outputBytes_; // --output as given, when kept as bytes
};

} // namespace quorvel
