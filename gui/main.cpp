// Start-up: the application, the main window (whose creation checks for the
// packer and sets up the data folder), the hidden preview window, then the
// main window is shown, which loads the settings.
#include "gui/MainForm.h"
#include "gui/PreviewWin.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel GUI"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvel GUI"));

    quorvel::TMainForm MainForm(QCoreApplication::applicationDirPath());
    quorvel::TPreviewFrom PreviewFrom;
    MainForm.setPreviewWindow(&PreviewFrom);
    MainForm.show();
    app.exec();
    return 0;
}
