// Every modal dialog as the window system gets it: above the always-on-top
// preview, message boxes centred on the screen, file and folder dialogs
// starting in the home folder when no folder is remembered.
#include "gui/Dialogs.h"
#include "gui/PreviewWin.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

struct DialogCase {
    const char* name;
    bool message;
    std::function<void(QWidget* parent)> open;
};

std::vector<DialogCase> allDialogs()
{
    static FileDialogState state;
    return {
        { "error", true,
            [](QWidget* parent) { dialogs::showError(parent, QStringLiteral("Please add files first!")); } },
        { "confirmation", true, [](QWidget* parent) { dialogs::confirm(parent, QStringLiteral("Clear?")); } },
        { "error box", true, [](QWidget*) { dialogs::showErrorBox(QStringLiteral("Not enough memory")); } },
        { "font", false, [](QWidget* parent) { dialogs::chooseFont(parent, FontSpec {}); } },
        { "colour", false, [](QWidget* parent) { dialogs::chooseColor(parent, kColorWhite); } },
        { "open pictures", false,
            [](QWidget* parent) { dialogs::openFiles(parent, state, { QStringLiteral("All (*)") }, true); } },
        { "save", false, [](QWidget* parent) { dialogs::saveFile(parent, state, { QStringLiteral("All (*)") }); } },
        { "folder", false, [](QWidget* parent) { dialogs::browseFolder(parent, QStringLiteral("Select Directory")); } },
    };
}

// Opens a dialog, runs `inspect` on it once it is up, then closes it.
void inspectModal(const std::function<void()>& open, const std::function<void(QDialog&)>& inspect)
{
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        seen = true;
        inspect(*dialog);
        dialog->reject();
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            box->close();
    });
    poll.start(5);
    open();
    EXPECT_TRUE(seen);
}

class DialogWindows : public ::testing::Test {
protected:
    void SetUp() override { ScriptedAnswers::reset(); }
    void TearDown() override { ScriptedAnswers::reset(); }
};

TEST_F(DialogWindows, EveryModalDialogOpensAboveTheShownPreviewAndOnlyThen)
{
    QWidget mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("Quorvel"));
    mainWindow.show();
    TPreviewFrom preview;
    for (const bool previewShown : { true, false }) {
        preview.setShown(previewShown);
        for (const DialogCase& c : allDialogs()) {
            SCOPED_TRACE(std::string(c.name) + (previewShown ? " over the preview" : " without it"));
            inspectModal([&] { c.open(&mainWindow); },
                [&](QDialog& dialog) {
                    EXPECT_TRUE(dialog.isModal());
                    ASSERT_NE(dialog.windowHandle(), nullptr);
                    EXPECT_EQ(dialog.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), previewShown);
                });
        }
    }
    preview.setShown(false);
}

TEST_F(DialogWindows, MessageBoxesAreCentredOnTheScreenNotOnTheirWindow)
{
    QWidget mainWindow;
    mainWindow.setGeometry(10, 10, 200, 120);
    mainWindow.show();
    const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
    for (const DialogCase& c : allDialogs()) {
        if (!c.message)
            continue;
        SCOPED_TRACE(c.name);
        mainWindow.activateWindow();
        inspectModal([&] { c.open(&mainWindow); },
            [&](QDialog& dialog) {
                const QPoint offset = dialog.frameGeometry().center() - screenCentre;
                EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
            });
    }
}

TEST_F(DialogWindows, FileAndFolderDialogsStartAtHomeWithoutARememberedFolder)
{
    TempDir home;
    TempDir elsewhere;
    TempDir remembered;
    const QByteArray oldHome = qgetenv("HOME");
    const QString oldCurrent = QDir::currentPath();
    qputenv("HOME", home.path().toLocal8Bit());
    QDir::setCurrent(elsewhere.path());

    struct Case {
        const char* name;
        QString initialDir;
        std::function<void(FileDialogState&)> open;
        QString expected;
    };
    const QStringList filters { QStringLiteral("All (*)") };
    const auto openPictures = [&](FileDialogState& state) { dialogs::openFiles(nullptr, state, filters, true); };
    const auto openTexts = [&](FileDialogState& state) { dialogs::openFiles(nullptr, state, filters, false); };
    const auto save = [&](FileDialogState& state) { dialogs::saveFile(nullptr, state, filters); };
    const Case cases[] = {
        { "open pictures", QString(), openPictures, home.path() },
        { "open texts", QString(), openTexts, home.path() },
        { "save", QString(), save, home.path() },
        { "folder", QString(),
            [](FileDialogState&) { dialogs::browseFolder(nullptr, QStringLiteral("Select Directory")); }, home.path() },
        { "remembered open", remembered.path(), openTexts, remembered.path() },
        { "remembered save", remembered.path(), save, remembered.path() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileDialogState state { c.initialDir, QString() };
        inspectModal([&] { c.open(state); },
            [&](QDialog& dialog) {
                auto* files = qobject_cast<QFileDialog*>(&dialog);
                ASSERT_NE(files, nullptr);
                EXPECT_EQ(QDir(files->directory()).canonicalPath(), QDir(c.expected).canonicalPath());
            });
    }
    QDir::setCurrent(oldCurrent);
    qputenv("HOME", oldHome);
}

} // namespace
