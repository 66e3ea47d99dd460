// The main window: the list of source files, the game code, "Create" and the
// options panel. Handlers read the controls and call the core.
#pragma once

#include "core/FontSpec.h"
#include "gui/Dialogs.h"
#include "pages/PageProduction.h"
#include "settings/Settings.h"

#include <QUrl>
#include <QWidget>
#include <atomic>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;

namespace quorvel {

class AnchoredPanel;
class FileListBox;
class ListHistory;
class PreparationMenu;
class ProjectSession;
struct RowMoves;
class TPreviewFrom;
class SpinEdit;

// The masked edit's value: five characters, a blank for each empty place.
QString gameCodeDigits(const QLineEdit& edit);

class TMainForm : public QWidget {
    Q_OBJECT
public:
    // `programDir`: the folder of the executable, where the packer lies.
    explicit TMainForm(const QString& programDir, QWidget* parent = nullptr);
    ~TMainForm() override;

    void setPreviewWindow(TPreviewFrom* preview);

    // Adds files to the list by the rules of "Select Files" and "Add
    // Textfiles" (the command line's files): others are refused, with the
    // loader's message, in one error dialog.
    void addFiles(const QStringList& paths);
    // Opens a project file (.quorvel) as the list; throws Error when it cannot be read.
    void openList(const QString& path);
    // The command line's files: a saved list opens as the list, the others
    // join it (addFiles). A list holding just what the command line gave
    // counts as unchanged; one brought back after a crash stays changed.
    void openCommandLine(const QStringList& files);
    bool quitRequested() const { return quitRequested_; }

    // The window's options and remembered folders as settings values, as
    // "Save Config" writes them.
    Settings currentSettings() const;
    // The page options of a build and of the preview: the settings, and
    // whether the script was chosen in Select Font.
    PageOptions pageOptions() const;

    // Read access to state that no control shows.
    const QString& dataDir() const { return DataDir; }
    const FileDialogState& openDialogState() const { return OpenDialog; }
    const FileDialogState& openTextDialogState() const { return OpenDialogTXT; }
    const FileDialogState& saveDialogState() const { return SaveDialog; }
    // The document saved last by "Create", empty before.
    const QString& lastDocument() const { return lastDocument_; }

public slots:
    void FormCreate();
    void FormShow();
    void SelectFilesBtnClick();
    void AddTextfileBtnClick();
    void Delete1Click();
    void ClearList1Click();
    void PopupMenuPopup();
    void OptionsButtonClick();
    void FontButtonClick();
    void BackgroundButtonClick();
    void InfoLClick();
    void PreviewCBClick();
    void FileListClick();
    void SaveBtnClick();
    void ResetBtnClick();
    void ShowDirectoryDialog(QObject* sender);
    void CreateBtnClick();
    // The list menu's "View Document..." and "View Last Document".
    void viewDocument();
    void viewLastDocument();
    // Dropped files go before `row` by the rules of addFiles.
    void dropUrls(const QList<QUrl>& urls, int row);
    // The selected entries one place up (-1) or down (+1), or before `row`.
    void moveSelection(int step);
    void moveRowsTo(const QList<int>& rows, int row);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Files chosen in an open dialog: a saved list opens as the list, the
    // others are added by the rules of addFiles.
    void addChosen(const QStringList& chosen);
    // Puts files before `row` as one step of the list's history.
    void insertRows(int row, const QStringList& paths);
    void applyMoves(const RowMoves& moves);
    void buildControls();
    void buildListActions();
    void setGameCode(const QString& code);
    void buildOptionsPanel();
    void setTabOrder();
    void connectHandlers();
    void relayout();
    // Gives the window its minimum size and keeps its frame, wanted at
    // `frameRect`, whole on the available area of its screen.
    void fitToScreen(QRect frameRect);
    void lockWindow(bool locked);
    void buildDocument();
    // The page hooks that move the bar (from the build's thread) and ask for a cancel.
    PageProgress barProgress(const EntryList& entries);
    void setToolTips();
    // Asks "Cancel the build?" during a build; true when the answer was yes.
    bool askCancelBuild();
    // The strip below the list: a text that stays until the list changes, on
    // a full bar when the build finished, else on an empty one.
    void showStripText(const QString& text, bool finished);
    void listChanged();
    // The preview, while shown, shows the selected entry as it is now, read
    // anew (black with none selected). `userSelected`: the user's selection.
    void showSelectedInPreview(bool userSelected);
    QString gameCode() const;
    void applySettings(const Settings& settings);
    QString settingsPath() const;

    // Values that live for the whole run.
    QString DataDir;
    QString PictureDir;
    QString TextDir;
    QString OutputDir;

    // Controls, named as in the design; tests find them by these object names.
    QFrame* Panel2;
    QLabel* Caption;
    QPushButton* OptionsButton;
    AnchoredPanel* ButtomPanel;
    QLabel* Icon;
    QLabel* Label1;
    QLabel* InfoL;
    QLabel* GameCodeL;
    QComboBox* GameCode1;
    QLineEdit* GameCode2;
    QPushButton* AddTextfileBtn;
    QPushButton* PngBitBtn1;
    QPushButton* SelectFilesBtn;
    QPushButton* CreateBtn;
    QProgressBar* ProgressBar;
    AnchoredPanel* OptionsPanel;
    FileListBox* FileList;
    QLabel* Panel1;
    QCheckBox* PreviewCB;
    QLabel* Label2;
    SpinEdit* Compression;
    QLabel* TextOptionL;
    QPushButton* FontButton;
    QPushButton* BackgroundButton;
    QLabel* TextHeightL;
    SpinEdit* TextHeightSE;
    QCheckBox* AddFileName;
    QLabel* DirectoryL;
    QPushButton* PictureDirBtn;
    QPushButton* TextDirBtn;
    QPushButton* OutputDirBtn;
    QPushButton* ResetBtn;
    QPushButton* SaveBtn;
    QMenu* PopupMenu;
    QAction* Delete1;
    QAction* ClearList1;
    QAction* moveUp_ = nullptr;
    QAction* moveDown_ = nullptr;
    ListHistory* history_ = nullptr;
    PreparationMenu* preparation_ = nullptr;
    ProjectSession* session_ = nullptr;
    QAction* openList_ = nullptr;
    QAction* saveList_ = nullptr;
    QAction* saveListAs_ = nullptr;
    QAction* createKey_ = nullptr;
    QAction* selectFilesKey_ = nullptr;
    QAction* addTextfilesKey_ = nullptr;
    QAction* guideKey_ = nullptr;

    // Dialog state: initial folders and file names, the text font and colour.
    FileDialogState OpenDialog;
    FileDialogState OpenDialogTXT;
    FileDialogState SaveDialog { QString(), QStringLiteral("DOCUMENT.DAT") };
    FontSpec FontDialog;
    bool scriptChosen_ = false; // a script other than the loaded one was picked in Select Font
    ColorRef ColorDialog = kColorWhite;

    QString programDir_;
    QString packerDir_; // where the packer was found at start-up
    TPreviewFrom* preview_ = nullptr;
    std::optional<Entry> failedInPreview_; // the entry whose preview failed last
    bool shownOnce_ = false;
    bool fittedWithFrame_ = false;
    bool quitRequested_ = false;
    bool building_ = false;
    std::atomic<bool> cancelRequested_ = false; // read by the build's workers
    bool askingCancel_ = false;
    bool closeAfterBuild_ = false;
    bool stripShown_ = false; // the strip holds a text that outlives the build

    // The document viewer's menu entries and what they open.
    QAction* viewDocument_ = nullptr;
    QAction* viewLastDocument_ = nullptr;
    FileDialogState documentDialog_;
    QString lastDocument_;
};

} // namespace quorvel
