// Start-up: the application, the main window (whose creation checks for the
// packer and sets up the data folder), the hidden preview window, then the
// main window is shown, which loads the settings.
#include "core/CommandLine.h"
#include "core/Translation.h"
#include "gui/Dialogs.h"
#include "gui/DocumentViewer.h"
#include "gui/MainForm.h"
#include "gui/PreviewWin.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <optional>

namespace {

constexpr int kExitUsage = 2;

// Answers -h/--help and -v/--version, and refuses unknown options; the other
// arguments are files for the list, given back in `files`, or with --view the
// document to show in the viewer alone, given back in `view`. nullopt when the
// window should start. Before the application exists, arguments the parser
// does not know may still be Qt's own (-platform ...), so only a clean parse
// is answered then.
std::optional<int> answerCommandLine(
    const QStringList& arguments, bool final, QStringList* files = nullptr, std::optional<QString>* view = nullptr)
{
    QCommandLineParser parser;
    quorvel::addHelpAndVersionOptions(parser);
    const QCommandLineOption viewOption(QStringLiteral("view"),
        QStringLiteral("Show the pages of DOCUMENT in the document viewer."), QStringLiteral("DOCUMENT"));
    parser.addOption(viewOption);
    bool parsed = parser.parse(arguments);
    QString misuse;
    if (parsed && parser.isSet(viewOption) && !parser.positionalArguments().isEmpty())
        misuse = QStringLiteral("--view takes one document and no other files");
    parsed = parsed && misuse.isEmpty();
    if (!parsed && !final)
        return std::nullopt;
    if (parsed && parser.isSet(QStringLiteral("help"))) {
        const QString help = quorvel::commandLineHelp(parser,
            QStringLiteral(
                "Usage: quorvel [FILE...]\n       quorvel --view DOCUMENT\n       quorvel --help | --version\n"),
            QStringLiteral(
                "\nOpens the window, with the FILEs (pictures, PDF files, documents, archives and .txt files) in\n"
                "the list; a saved list (.quorvel) opens as the list.\n"
                "With --view, shows only the viewer with the pages of DOCUMENT (a DOCUMENT.DAT).\n"));
        std::fputs(qPrintable(help), stdout);
        return 0;
    }
    if (parsed && parser.isSet(QStringLiteral("version"))) {
        std::printf("%s\n", qPrintable(quorvel::versionLine(QStringLiteral("quorvel"))));
        return 0;
    }
    if (parsed) {
        if (files)
            *files = parser.positionalArguments();
        if (view && parser.isSet(viewOption))
            *view = parser.value(viewOption);
        return std::nullopt;
    }
    const QString error = misuse.isEmpty() ? quorvel::commandLineError(parser) : misuse;
    std::fprintf(stderr, "quorvel: %s\nRun 'quorvel --help' for the options.\n", qPrintable(error));
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv)
{
    // --help and --version need no screen: they are answered before the
    // application connects to one.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<int> exitCode = answerCommandLine(arguments, false))
        return *exitCode;

    QApplication app(argc, argv);
    quorvel::installTranslation(QCoreApplication::applicationDirPath());
    // The title of the error box. No display name: X11 would append it to
    // every window title.
    QApplication::setApplicationName(QStringLiteral("Quorvel GUI"));
    // The application has taken its own options out of the list.
    QStringList files;
    std::optional<QString> view;
    if (const std::optional<int> exitCode = answerCommandLine(QApplication::arguments(), true, &files, &view))
        return *exitCode;
    if (view) {
        // The viewer alone; the application ends when it is closed.
        if (!quorvel::DocumentViewer::view(*view))
            return 1;
        return app.exec();
    }

    quorvel::TMainForm MainForm(QCoreApplication::applicationDirPath());
    quorvel::TPreviewFrom PreviewFrom;
    MainForm.setPreviewWindow(&PreviewFrom);
    MainForm.show();
    MainForm.openCommandLine(files);
    app.exec();
    return 0;
}
