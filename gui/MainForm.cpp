#include "gui/MainForm.h"

#include "core/Colors.h"
#include "core/DataDir.h"
#include "core/Error.h"
#include "core/Version.h"
#include "document/DocumentBuild.h"
#include "document/GameCode.h"
#include "document/OutputTarget.h"
#include "document/Packer.h"
#include "gui/AnchoredPanel.h"
#include "gui/BuildSummary.h"
#include "gui/DocumentViewer.h"
#include "gui/EntryMarks.h"
#include "gui/FileFilters.h"
#include "gui/FileListBox.h"
#include "gui/FolderChoice.h"
#include "gui/ListHistory.h"
#include "gui/PreparationMenu.h"
#include "gui/PreviewGeometry.h"
#include "gui/PreviewWin.h"
#include "gui/ProjectSession.h"
#include "gui/RowMoves.h"
#include "gui/SpinEdit.h"
#include "gui/WindowPlacement.h"
#include "pages/DocumentInput.h"
#include "pages/EntryCollection.h"
#include "pages/EntryPreview.h"
#include "pages/PageLayout.h"
#include "pages/PageProduction.h"
#include "pages/TextFont.h"
#include "pictures/PictureLoader.h"
#include "project/LastGameCode.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QUrl>
#include <algorithm>
#include <thread>

void quorvelInitResources();

namespace quorvel {

namespace {

constexpr int kClientWidth = 810;
constexpr int kClientHeight = 541;
constexpr int kTopStrip = 17;
constexpr int kBottomStrip = 41;
constexpr int kProgressStrip = 17;
constexpr int kOptionsWidth = 105;

QIcon icon(const char* name)
{
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
}

QPushButton* pictureButton(const QString& name, const QString& caption, const char* iconName, QWidget* parent)
{
    auto* button = new QPushButton(icon(iconName), caption, parent);
    button->setObjectName(name);
    button->setIconSize(QSize(16, 16));
    return button;
}

QLabel* label(const QString& name, const QString& text, QWidget* parent, bool bold = false)
{
    auto* result = new QLabel(text, parent);
    result->setObjectName(name);
    if (bold) {
        QFont font = result->font();
        font.setBold(true);
        result->setFont(font);
    }
    return result;
}

// The user guide beside the program (a build tree), else where an
// installation keeps it.
QString findUserGuide(const QString& programDir)
{
    const QString name = QStringLiteral("/quorvel-guide.html");
    const QString beside = programDir + name;
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(programDir + QStringLiteral("/" QUORVEL_DOC_FROM_BIN) + name);
}

void handlePendingEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace

QString gameCodeDigits(const QLineEdit& edit)
{
    QString digits = edit.displayText().left(5);
    digits.replace(QLatin1Char('_'), QLatin1Char(' '));
    return digits.leftJustified(5, QLatin1Char(' '));
}

TMainForm::TMainForm(const QString& programDir, QWidget* parent)
    : QWidget(parent)
    , programDir_(programDir)
{
    quorvelInitResources();
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Quorvel"));
    setWindowIcon(icon("app"));
    // The designed face is rarely installed here; text pages use the same stand-in.
    setFont(QFont(textFace(QStringLiteral("MS Sans Serif")), 8));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    buildControls();
    setTabOrder();
    connectHandlers();
    resize(scaled(kClientWidth), scaled(kClientHeight));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        fitToScreen(centredFrame(size(), QMargins(), screen->availableGeometry()));
    relayout();
    SelectFilesBtn->setFocus();
    FormCreate();
}

TMainForm::~TMainForm()
{
    // The list's model outlives this part of the window while the children go.
    FileList->model()->disconnect(this);
    history_->disconnect(this);
    qApp->removeEventFilter(this);
}

void TMainForm::setPreviewWindow(TPreviewFrom* preview)
{
    preview_ = preview;
    preview_->onFormClose = [this] { PreviewCB->setChecked(false); };
}

void TMainForm::buildControls()
{
    auto* top = new AnchoredPanel(kClientWidth, this);
    top->setObjectName(QStringLiteral("Panel2"));
    Panel2 = top;
    Caption = label(QStringLiteral("Caption"), QStringLiteral("Files:"), top);
    top->place(Caption, QRect(0, 0, 0, 0));
    OptionsButton = new QPushButton(QStringLiteral("Options >>"), top);
    OptionsButton->setObjectName(QStringLiteral("OptionsButton"));
    top->place(OptionsButton, QRect(704, 0, 105, 17), true);

    ButtomPanel = new AnchoredPanel(kClientWidth, this);
    ButtomPanel->setObjectName(QStringLiteral("ButtomPanel"));
    Icon = label(QStringLiteral("Icon"), QString(), ButtomPanel);
    Icon->setPixmap(icon("app").pixmap(32, 32));
    ButtomPanel->place(Icon, QRect(8, 8, 32, 32));
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("Version: %1").arg(QLatin1String(kVersion)), ButtomPanel);
    ButtomPanel->place(Label1, QRect(48, 8, 0, 0));
    InfoL = label(QStringLiteral("InfoL"), tr("Quorvel-Benutzerhandbuch"), ButtomPanel);
    QFont linkFont = InfoL->font();
    linkFont.setUnderline(true);
    InfoL->setFont(linkFont);
    // On the button-face background a label would draw in the button-text
    // role; the credit line draws in its own colour while it can be used,
    // and greyed like the other controls while the window is disabled.
    InfoL->setForegroundRole(QPalette::WindowText);
    QPalette linkPalette = InfoL->palette();
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive })
        linkPalette.setColor(group, QPalette::WindowText, colorFromRef(kColorHotLight));
    InfoL->setPalette(linkPalette);
    InfoL->setCursor(Qt::PointingHandCursor);
    InfoL->installEventFilter(this);
    ButtomPanel->place(InfoL, QRect(48, 24, 0, 0));
    GameCodeL = label(QStringLiteral("GameCodeL"), QStringLiteral("Game Code:"), ButtomPanel);
    ButtomPanel->place(GameCodeL, QRect(203, 16, 0, 0), true);
    GameCode1 = new QComboBox(ButtomPanel);
    GameCode1->setObjectName(QStringLiteral("GameCode1"));
    GameCode1->addItems(gameCodePrefixes());
    GameCode1->setCurrentIndex(0);
    ButtomPanel->place(GameCode1, QRect(267, 8, 65, 21), true);
    GameCode2 = new QLineEdit(ButtomPanel);
    GameCode2->setObjectName(QStringLiteral("GameCode2"));
    GameCode2->setInputMask(QStringLiteral("00000;_"));
    GameCode2->setText(QStringLiteral("99999"));
    ButtomPanel->place(GameCode2, QRect(339, 8, 48, 21), true);
    AddTextfileBtn
        = pictureButton(QStringLiteral("AddTextfileBtn"), QStringLiteral("Add Textfiles"), "addtext", ButtomPanel);
    ButtomPanel->place(AddTextfileBtn, QRect(395, 8, 107, 25), true);
    PngBitBtn1 = pictureButton(QStringLiteral("PngBitBtn1"), QStringLiteral("Delete Selected"), "delete", ButtomPanel);
    ButtomPanel->place(PngBitBtn1, QRect(507, 8, 107, 25), true);
    SelectFilesBtn
        = pictureButton(QStringLiteral("SelectFilesBtn"), QStringLiteral("Select Files"), "select", ButtomPanel);
    ButtomPanel->place(SelectFilesBtn, QRect(619, 8, 91, 25), true);
    CreateBtn = pictureButton(QStringLiteral("CreateBtn"), QStringLiteral("Create"), "create", ButtomPanel);
    ButtomPanel->place(CreateBtn, QRect(715, 8, 83, 25), true);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    buildOptionsPanel();

    FileList = new FileListBox(this);
    FileList->setObjectName(QStringLiteral("FileList"));
    FileList->setContextMenuPolicy(Qt::CustomContextMenu);
    FileList->setIconSize(QSize(16, 16)); // the marks of skipped entries keep rows one line high
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    Delete1 = PopupMenu->addAction(icon("delete"), QStringLiteral("Delete"));
    Delete1->setObjectName(QStringLiteral("Delete1"));
    ClearList1 = PopupMenu->addAction(icon("clear"), QStringLiteral("Clear List"));
    ClearList1->setObjectName(QStringLiteral("ClearList1"));
    // The keys are the list's own (FileListBox); the menu shows them.
    Delete1->setShortcut(QKeySequence::Delete);
    Delete1->setShortcutContext(Qt::WidgetShortcut);
    moveUp_ = PopupMenu->addAction(tr("Nach oben"));
    moveUp_->setObjectName(QStringLiteral("MoveUp"));
    moveUp_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    moveUp_->setShortcutContext(Qt::WidgetShortcut);
    moveDown_ = PopupMenu->addAction(tr("Nach unten"));
    moveDown_->setObjectName(QStringLiteral("MoveDown"));
    moveDown_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    moveDown_->setShortcutContext(Qt::WidgetShortcut);
    PopupMenu->addSeparator();
    viewDocument_ = PopupMenu->addAction(tr("Dokument ansehen..."));
    viewDocument_->setObjectName(QStringLiteral("ViewDocument"));
    viewLastDocument_ = PopupMenu->addAction(tr("Letztes Dokument ansehen"));
    viewLastDocument_->setObjectName(QStringLiteral("ViewLastDocument"));
    viewLastDocument_->setEnabled(false);
    buildListActions();

    Panel1 = new QLabel(QStringLiteral("Please Wait..."), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setAutoFillBackground(true);
    Panel1->hide();
    // The window is disabled during a build, but its wait notice and
    // progress must read as clearly as when enabled.
    Panel1->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(palette().color(QPalette::WindowText).name()));
    QPalette progressPalette = ProgressBar->palette();
    for (const QPalette::ColorRole role : { QPalette::Highlight, QPalette::Text, QPalette::HighlightedText })
        progressPalette.setColor(QPalette::Disabled, role, progressPalette.color(QPalette::Active, role));
    ProgressBar->setPalette(progressPalette);
    setToolTips();
}

namespace {

QAction* windowAction(QWidget* window, const QString& name, const QString& text, const QList<QKeySequence>& keys)
{
    auto* action = new QAction(text, window);
    action->setObjectName(name);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
    return action;
}

} // namespace

void TMainForm::buildListActions()
{
    history_ = new ListHistory(FileList, this);
    QAction* undo = history_->stack().createUndoAction(this, tr("Rückgängig"));
    undo->setObjectName(QStringLiteral("Undo"));
    undo->setShortcuts({ QKeySequence(Qt::CTRL | Qt::Key_Z) });
    QAction* redo = history_->stack().createRedoAction(this, tr("Wiederholen"));
    redo->setObjectName(QStringLiteral("Redo"));
    redo->setShortcuts({ QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y) });
    for (QAction* action : { undo, redo }) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    PopupMenu->insertActions(Delete1, { undo, redo });
    PopupMenu->insertSeparator(Delete1);

    PopupMenu->addSeparator();
    preparation_ = new PreparationMenu(PopupMenu, this, FileList, history_);

    PopupMenu->addSeparator();
    openList_
        = windowAction(this, QStringLiteral("OpenList"), tr("Liste öffnen..."), { QKeySequence(Qt::CTRL | Qt::Key_O) });
    saveList_
        = windowAction(this, QStringLiteral("SaveList"), tr("Liste speichern"), { QKeySequence(Qt::CTRL | Qt::Key_S) });
    saveListAs_ = windowAction(this, QStringLiteral("SaveListAs"), tr("Liste speichern unter..."),
        { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S) });
    PopupMenu->addActions({ openList_, saveList_, saveListAs_ });

    // Keys for the buttons and the guide; the tooltips name them.
    createKey_ = windowAction(this, QStringLiteral("CreateKey"), QStringLiteral("Create"),
        { QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) });
    selectFilesKey_ = windowAction(this, QStringLiteral("SelectFilesKey"), QStringLiteral("Select Files"),
        { QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_I) });
    addTextfilesKey_ = windowAction(this, QStringLiteral("AddTextfilesKey"), QStringLiteral("Add Textfiles"),
        { QKeySequence(Qt::CTRL | Qt::Key_T) });
    guideKey_ = windowAction(this, QStringLiteral("GuideKey"), tr("Benutzerhandbuch"), { QKeySequence::HelpContents });

    session_ = new ProjectSession(
        this, FileList, history_,
        [this](Project& project) {
            takeProjectChoices(project, currentSettings());
            project.gameCode = gameCode().remove(QLatin1Char(' '));
        },
        [this](const Project& project) {
            Settings settings = currentSettings();
            applyProjectChoices(project, settings);
            applySettings(settings);
            if (project.gameCode)
                setGameCode(*project.gameCode);
        });
}

void TMainForm::setGameCode(const QString& code)
{
    const int prefix = GameCode1->findText(code.left(4));
    if (prefix >= 0)
        GameCode1->setCurrentIndex(prefix);
    GameCode2->setText(code.mid(4, 5));
}

void TMainForm::openList(const QString& path)
{
    session_->open(path);
}

void TMainForm::openCommandLine(const QStringList& files)
{
    const bool changedBefore = history_->modified();
    QStringList others;
    for (const QString& file : files) {
        if (isProjectFile(file))
            dialogs::guarded([&] { openList(file); });
        else
            others << file;
    }
    addFiles(others);
    if (!changedBefore)
        history_->markSaved();
}

void TMainForm::setToolTips()
{
    OptionsButton->setToolTip(tr("Die Optionen zeigen oder verbergen"));
    GameCode1->setToolTip(tr("Der erste Teil des Spielcodes"));
    GameCode2->setToolTip(tr("Die fünf Ziffern des Spielcodes"));
    AddTextfileBtn->setToolTip(
        tr("Textdateien zur Liste hinzufügen; jede wird zu einer oder mehreren Seiten (Strg+T)"));
    PngBitBtn1->setToolTip(tr("Die ausgewählten Einträge aus der Liste entfernen (Entf)"));
    SelectFilesBtn->setToolTip(
        tr("Bilder zur Liste hinzufügen; Dateien können auch auf sie gezogen werden (Einfg oder Strg+I)"));
    CreateBtn->setToolTip(tr("Das Dokument aus der Liste erstellen und wählen, wo es gespeichert wird (Strg+Eingabe)"));
    InfoL->setToolTip(tr("Das Benutzerhandbuch öffnen (F1)"));
    FileList->setToolTip(
        tr("Die Einträge werden in dieser Reihenfolge zu Seiten; Ziehen oder Strg+Auf/Ab verschiebt sie"));
    PreviewCB->setToolTip(tr("Das ausgewählte Bild im Vorschaufenster zeigen"));
    Compression->setToolTip(tr("Die Kompressionsstufe der Seiten, 1 (schnell) bis 9 (klein)"));
    FontButton->setToolTip(tr("Die Schrift der Textseiten"));
    BackgroundButton->setToolTip(tr("Die Hintergrundfarbe der Textseiten"));
    TextHeightSE->setToolTip(tr("Die Höhe einer Textseite in Pixeln"));
    AddFileName->setToolTip(tr("Den Namen der Textdatei oben auf ihre erste Seite schreiben"));
    PictureDirBtn->setToolTip(tr("Der Ordner, in dem sich der Bilderdialog öffnet"));
    TextDirBtn->setToolTip(tr("Der Ordner, in dem sich der Textdateidialog öffnet"));
    OutputDirBtn->setToolTip(tr("Der Ordner, in dem sich der Speicherdialog öffnet"));
    ResetBtn->setToolTip(tr("Zurück zu den Startwerten; löscht die gespeicherten Einstellungen"));
    SaveBtn->setToolTip(tr("Diese Optionen für den nächsten Start behalten"));
}

void TMainForm::buildOptionsPanel()
{
    OptionsPanel = new AnchoredPanel(kOptionsWidth, this);
    OptionsPanel->setObjectName(QStringLiteral("OptionsPanel"));
    PreviewCB = new QCheckBox(QStringLiteral("Show preview"), OptionsPanel);
    PreviewCB->setObjectName(QStringLiteral("PreviewCB"));
    OptionsPanel->place(PreviewCB, QRect(8, 8, 97, 17));
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("Compression:"), OptionsPanel, true);
    OptionsPanel->place(Label2, QRect(8, 32, 0, 0));
    Compression = new SpinEdit(kCompressionRange, kDefaultCompression, OptionsPanel);
    Compression->setObjectName(QStringLiteral("Compression"));
    Compression->setMaxLength(1);
    OptionsPanel->place(Compression, QRect(8, 48, 89, 22));
    TextOptionL = label(QStringLiteral("TextOptionL"), QStringLiteral("Text Options:"), OptionsPanel, true);
    OptionsPanel->place(TextOptionL, QRect(8, 80, 0, 0));
    FontButton = pictureButton(QStringLiteral("FontButton"), QStringLiteral("Select Font"), "font", OptionsPanel);
    OptionsPanel->place(FontButton, QRect(6, 96, 91, 25));
    BackgroundButton
        = pictureButton(QStringLiteral("BackgroundButton"), QStringLiteral("Select BG"), "color", OptionsPanel);
    OptionsPanel->place(BackgroundButton, QRect(6, 128, 91, 25));
    TextHeightL = label(QStringLiteral("TextHeightL"), QStringLiteral("Height:"), OptionsPanel);
    OptionsPanel->place(TextHeightL, QRect(8, 160, 0, 0));
    TextHeightSE = new SpinEdit(kTextHeightRange, kDefaultTextHeight, OptionsPanel);
    TextHeightSE->setObjectName(QStringLiteral("TextHeightSE"));
    OptionsPanel->place(TextHeightSE, QRect(8, 176, 89, 22));
    AddFileName = new QCheckBox(QStringLiteral("Add FileName\nat top of the Text"), OptionsPanel);
    AddFileName->setObjectName(QStringLiteral("AddFileName"));
    AddFileName->setChecked(true);
    // Its two lines must fit the designed 97 pixels in the substituted face.
    QFont narrow(QStringLiteral("Liberation Sans Narrow"), 8);
    AddFileName->setFont(narrow);
    OptionsPanel->place(AddFileName, QRect(8, 200, 97, 33));
    DirectoryL = label(QStringLiteral("DirectoryL"), QStringLiteral("Directorys:"), OptionsPanel, true);
    OptionsPanel->place(DirectoryL, QRect(8, 240, 0, 0));
    PictureDirBtn
        = pictureButton(QStringLiteral("PictureDirBtn"), QStringLiteral("Picture Dir"), "folder", OptionsPanel);
    OptionsPanel->place(PictureDirBtn, QRect(8, 256, 89, 25));
    TextDirBtn = pictureButton(QStringLiteral("TextDirBtn"), QStringLiteral("Text Dir"), "folder", OptionsPanel);
    OptionsPanel->place(TextDirBtn, QRect(8, 288, 89, 25));
    OutputDirBtn = pictureButton(QStringLiteral("OutputDirBtn"), QStringLiteral("Output Dir"), "folder", OptionsPanel);
    OptionsPanel->place(OutputDirBtn, QRect(8, 320, 89, 25));
    ResetBtn = pictureButton(QStringLiteral("ResetBtn"), QStringLiteral("Reset Config"), "reset", OptionsPanel);
    OptionsPanel->place(ResetBtn, QRect(6, 400, 91, 25));
    SaveBtn = pictureButton(QStringLiteral("SaveBtn"), QStringLiteral("Save Config"), "save", OptionsPanel);
    OptionsPanel->place(SaveBtn, QRect(6, 432, 91, 25));
    OptionsPanel->hide();
}

void TMainForm::setTabOrder()
{
    const QList<QWidget*> bottom = { CreateBtn, SelectFilesBtn, GameCode1, GameCode2, PngBitBtn1, AddTextfileBtn };
    const QList<QWidget*> options = { PreviewCB, FontButton, BackgroundButton, TextHeightSE, AddFileName, SaveBtn,
        ResetBtn, PictureDirBtn, TextDirBtn, OutputDirBtn, Compression };
    QList<QWidget*> order = { FileList };
    order += bottom;
    order << OptionsButton;
    order += options;
    for (int i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

void TMainForm::connectHandlers()
{
    auto on = [this](QPushButton* button, void (TMainForm::*handler)()) {
        connect(
            button, &QPushButton::clicked, this, [this, handler] { dialogs::guarded([&] { (this->*handler)(); }); });
    };
    on(OptionsButton, &TMainForm::OptionsButtonClick);
    on(SelectFilesBtn, &TMainForm::SelectFilesBtnClick);
    on(AddTextfileBtn, &TMainForm::AddTextfileBtnClick);
    on(PngBitBtn1, &TMainForm::Delete1Click);
    on(CreateBtn, &TMainForm::CreateBtnClick);
    on(FontButton, &TMainForm::FontButtonClick);
    on(BackgroundButton, &TMainForm::BackgroundButtonClick);
    on(SaveBtn, &TMainForm::SaveBtnClick);
    on(ResetBtn, &TMainForm::ResetBtnClick);
    for (QPushButton* button : { PictureDirBtn, TextDirBtn, OutputDirBtn }) {
        connect(button, &QPushButton::clicked, this,
            [this, button] { dialogs::guarded([&] { ShowDirectoryDialog(button); }); });
    }
    connect(Delete1, &QAction::triggered, this, [this] { dialogs::guarded([&] { Delete1Click(); }); });
    connect(ClearList1, &QAction::triggered, this, [this] { dialogs::guarded([&] { ClearList1Click(); }); });
    connect(viewDocument_, &QAction::triggered, this, [this] { dialogs::guarded([&] { viewDocument(); }); });
    connect(viewLastDocument_, &QAction::triggered, this, [this] { dialogs::guarded([&] { viewLastDocument(); }); });
    connect(FileList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        dialogs::guarded([&] { PopupMenuPopup(); });
        PopupMenu->exec(FileList->viewport()->mapToGlobal(at));
    });
    connect(FileList, &FileListBox::userSelected, this, [this] { dialogs::guarded([&] { FileListClick(); }); });
    connect(moveUp_, &QAction::triggered, this, [this] { moveSelection(-1); });
    connect(moveDown_, &QAction::triggered, this, [this] { moveSelection(1); });
    connect(FileList, &FileListBox::moveRequested, this, &TMainForm::moveSelection);
    connect(FileList, &FileListBox::deleteRequested, this, [this] { dialogs::guarded([&] { Delete1Click(); }); });
    connect(FileList, &FileListBox::rowsDropped, this, &TMainForm::moveRowsTo);
    // After the drop has ended, so a refusal's dialog does not hold up the
    // file manager's drag.
    connect(
        FileList, &FileListBox::urlsDropped, this,
        [this](const QList<QUrl>& urls, int row) { dialogs::guarded([&] { dropUrls(urls, row); }); },
        Qt::QueuedConnection);
    QAbstractItemModel* model = FileList->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &TMainForm::listChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TMainForm::listChanged);
    connect(model, &QAbstractItemModel::rowsMoved, this, &TMainForm::listChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &TMainForm::listChanged);
    connect(history_, &ListHistory::changed, this, &TMainForm::listChanged);
    // Every step of the list (adding, deleting, preparing, undo, redo, a
    // list opened) may change the selected entry or the selection.
    connect(history_, &ListHistory::changed, this, [this] { dialogs::guarded([&] { showSelectedInPreview(false); }); });
    connect(PreviewCB, &QCheckBox::toggled, this, [this] { dialogs::guarded([&] { PreviewCBClick(); }); });
    connect(openList_, &QAction::triggered, this, [this] { dialogs::guarded([&] { session_->openChosen(); }); });
    connect(saveList_, &QAction::triggered, this, [this] { dialogs::guarded([&] { session_->save(); }); });
    connect(saveListAs_, &QAction::triggered, this, [this] { dialogs::guarded([&] { session_->saveAs(); }); });
    connect(createKey_, &QAction::triggered, CreateBtn, &QPushButton::click);
    connect(selectFilesKey_, &QAction::triggered, SelectFilesBtn, &QPushButton::click);
    connect(addTextfilesKey_, &QAction::triggered, AddTextfileBtn, &QPushButton::click);
    connect(guideKey_, &QAction::triggered, this, [this] { dialogs::guarded([&] { InfoLClick(); }); });
}

void TMainForm::relayout()
{
    const int width = this->width();
    const int height = this->height();
    const int top = scaled(kTopStrip);
    const int bottom = scaled(kBottomStrip);
    const int progressTop = height - bottom - scaled(kProgressStrip);
    Panel2->setGeometry(0, 0, width, top);
    ButtomPanel->setGeometry(0, height - bottom, width, bottom);
    ProgressBar->setGeometry(0, progressTop, width, scaled(kProgressStrip));
    const int middleBottom = ProgressBar->isHidden() ? height - bottom : progressTop;
    const int options = OptionsPanel->isHidden() ? 0 : scaled(kOptionsWidth);
    OptionsPanel->setGeometry(width - scaled(kOptionsWidth), top, scaled(kOptionsWidth), middleBottom - top);
    FileList->setGeometry(0, top, width - options, middleBottom - top);
    // Panel1's centre keeps its proportional place in the window.
    const QSize panelSize(scaled(185), scaled(41));
    const double centreX = (296 + 185 / 2.0) / kClientWidth;
    const double centreY = (224 + 41 / 2.0) / kClientHeight;
    Panel1->setGeometry(
        QRect(QPoint(int(width * centreX - panelSize.width() / 2.0), int(height * centreY - panelSize.height() / 2.0)),
            panelSize));
}

void TMainForm::fitToScreen(QRect frameRect)
{
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QMargins margins = frameMargins(frameGeometry(), geometry());
    setMinimumSize(minimumClientSize(QSize(scaled(kClientWidth), scaled(kClientHeight)), margins, available));
    const WindowPlacement placement = placeOnScreen(frameRect, margins, available);
    resize(placement.clientSize);
    move(placement.framePos); // a window's position is its frame's
}

void TMainForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Only a shown window knows its window manager's frame: centre the frame,
    // not the client, and fit it again, once.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !fittedWithFrame_) {
        fittedWithFrame_ = true;
        if (const QScreen* shownOn = screen())
            fitToScreen(centredFrame(size(), frameMargins(frameGeometry(), geometry()), shownOn->availableGeometry()));
    }
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    dialogs::guarded([&] { FormShow(); });
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // A running build owns the work folder and the packer: it is cancelled
    // and cleaned up first, then the window closes.
    if (building_) {
        event->ignore();
        if (askCancelBuild())
            closeAfterBuild_ = true;
        return;
    }
    if (!session_->mayClose()) {
        event->ignore();
        return;
    }
    session_->closed();
    writeLastGameCode(gameCode());
    QWidget::closeEvent(event);
    if (preview_)
        preview_->hide();
    QApplication::quit();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // Esc in this window during a build (the window is disabled then, so it
    // is caught on its way, installed on the application).
    if (building_ && event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        askCancelBuild();
        return true;
    }
    if (watched == InfoL && event->type() == QEvent::EnabledChange) {
        QFont font = InfoL->font();
        font.setUnderline(InfoL->isEnabled());
        InfoL->setFont(font);
        InfoL->setCursor(InfoL->isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    if (watched == InfoL && event->type() == QEvent::MouseButtonRelease) {
        dialogs::guarded([&] { InfoLClick(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::FormCreate()
{
    packerDir_ = findPackerDir(programDir_);
    if (packerDir_.isEmpty()) {
        dialogs::showError(this, packerMissingMessage());
        quitRequested_ = true;
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    DataDir = dataDirectory();
    QDir().mkpath(DataDir);
}

QString TMainForm::settingsPath() const
{
    return DataDir + QLatin1Char('/') + settingsFileName();
}

Settings TMainForm::currentSettings() const
{
    Settings settings;
    settings.showPreview = PreviewCB->isChecked();
    settings.textBackground = ColorDialog;
    settings.textHeight = TextHeightSE->value();
    settings.addFileName = AddFileName->isChecked();
    settings.font = FontDialog;
    settings.compression = Compression->value();
    settings.pictureDir = PictureDir;
    settings.textDir = TextDir;
    settings.outputDir = OutputDir;
    return settings;
}

PageOptions TMainForm::pageOptions() const
{
    PageOptions options = pageOptionsFrom(currentSettings());
    options.text.charsetChosen = scriptChosen_;
    return options;
}

void TMainForm::applySettings(const Settings& settings)
{
    PreviewCB->setChecked(settings.showPreview);
    ColorDialog = settings.textBackground;
    TextHeightSE->setValue(settings.textHeight);
    AddFileName->setChecked(settings.addFileName);
    FontDialog = settings.font;
    scriptChosen_ = false;
    Compression->setValue(settings.compression);
    PictureDir = settings.pictureDir;
    TextDir = settings.textDir;
    OutputDir = settings.outputDir;
}

void TMainForm::FormShow()
{
    Settings settings = currentSettings();
    loadSettings(settingsPath(), settings);
    // A size no text page can show (a settings file's Size=2147483647) becomes the largest one that can.
    const QString fontNote = fitFontToTextPages(settings);
    applySettings(settings);
    if (const QString warning = settingsFileWarning(settingsPath()); !warning.isEmpty())
        showStripText(warning, false);
    else if (!fontNote.isEmpty())
        showStripText(fontNote, false);
    if (const std::optional<QString> code = readLastGameCode())
        setGameCode(*code);
    session_->offerRestore();
    OpenDialog.initialDir = initialFolderFor(PictureDir);
    OpenDialogTXT.initialDir = initialFolderFor(TextDir);
    SaveDialog.initialDir = initialFolderFor(OutputDir);
}

void TMainForm::SaveBtnClick()
{
    saveSettings(settingsPath(), currentSettings());
}

void TMainForm::ResetBtnClick()
{
    // Start values everywhere; the dialogs forget their last file, not their folder.
    applySettings(Settings {});
    OpenDialog.fileName.clear();
    OpenDialogTXT.fileName.clear();
    SaveDialog.fileName.clear();
    deleteSettingsFile(settingsPath());
}

namespace {

QList<ListRow> rowsOf(const QStringList& paths)
{
    QList<ListRow> rows;
    for (const ProjectEntry& entry : projectEntries(entriesFromPaths(paths)))
        rows << ListRow { entry, {}, {} };
    return rows;
}

} // namespace

void TMainForm::insertRows(int row, const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QList<ListRow> rows = FileList->rows();
    row = std::clamp(row, 0, int(rows.size()));
    const QList<ListRow> added = rowsOf(paths);
    for (qsizetype i = 0; i < added.size(); ++i)
        rows.insert(row + i, added[i]);
    // Adding selects nothing: "Delete Selected" right after it deletes nothing.
    history_->change(tr("Hinzufügen"), rows, {});
}

void TMainForm::addFiles(const QStringList& paths)
{
    const EntryCollection entries = collectEntries(paths);
    insertRows(FileList->count(), entries.accepted);
    if (entries.refusedCount > 0)
        dialogs::showError(this, entries.refusalMessage());
}

void TMainForm::dropUrls(const QList<QUrl>& urls, int row)
{
    const EntryCollection entries = collectEntries(urls);
    insertRows(row, entries.accepted);
    if (entries.refusedCount > 0)
        dialogs::showError(this, entries.refusalMessage());
}

void TMainForm::applyMoves(const RowMoves& moves)
{
    if (!moves.changed())
        return;
    const QList<ListRow> rows = FileList->rows();
    QList<ListRow> moved;
    moved.reserve(rows.size());
    for (const int from : moves.order)
        moved << rows[from];
    history_->change(tr("Verschieben"), moved, moves.selected, true);
}

void TMainForm::moveSelection(int step)
{
    applyMoves(RowMoves::by(FileList->count(), FileList->selectedRows(), step));
}

void TMainForm::moveRowsTo(const QList<int>& rows, int row)
{
    applyMoves(RowMoves::to(FileList->count(), rows, row));
}

void TMainForm::SelectFilesBtnClick()
{
    addChosen(dialogs::openFiles(this, OpenDialog, selectFilesNameFilters(), true));
}

void TMainForm::AddTextfileBtnClick()
{
    addChosen(dialogs::openFiles(this, OpenDialogTXT, { QStringLiteral("Text Files (*.txt)") }, false));
}

void TMainForm::addChosen(const QStringList& chosen)
{
    // The dialogs return typed names that no filter admits too: they take the
    // entry rules like every other file. The first saved list opens as the
    // list, as on the command line.
    QStringList others;
    bool listOpened = false;
    for (const QString& path : chosen) {
        if (listOpened || !isProjectFile(path)) {
            others << path;
            continue;
        }
        listOpened = true;
        if (!session_->mayClose())
            continue;
        try {
            session_->open(path);
        } catch (const Error& error) {
            dialogs::showError(this, error.message());
        }
    }
    addFiles(others);
}

void TMainForm::Delete1Click()
{
    const QList<int> selected = FileList->selectedRows();
    if (selected.isEmpty()) {
        if (FileList->count() > 0)
            FileList->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        showSelectedInPreview(false);
        return;
    }
    QList<ListRow> rows = FileList->rows();
    for (auto row = selected.rbegin(); row != selected.rend(); ++row)
        rows.removeAt(*row);
    history_->change(tr("Löschen"), rows, rows.isEmpty() ? QList<int>() : QList<int> { 0 });
}

void TMainForm::ClearList1Click()
{
    if (dialogs::confirm(this, QStringLiteral("Would you really clear the list?")))
        history_->change(tr("Liste leeren"), {}, {});
}

void TMainForm::PopupMenuPopup()
{
    Delete1->setEnabled(!FileList->selectedItems().isEmpty());
    ClearList1->setEnabled(FileList->count() > 0);
    const QList<int> rows = FileList->selectedRows();
    moveUp_->setEnabled(RowMoves::by(FileList->count(), rows, -1).changed());
    moveDown_->setEnabled(RowMoves::by(FileList->count(), rows, 1).changed());
    preparation_->updateEnabled();
    viewLastDocument_->setEnabled(!lastDocument_.isEmpty());
}

void TMainForm::viewDocument()
{
    if (documentDialog_.initialDir.isEmpty())
        documentDialog_.initialDir = SaveDialog.initialDir;
    for (const QString& path : dialogs::openFiles(this, documentDialog_, { tr("Dokumente (*.dat)") }, false))
        DocumentViewer::view(path, this);
}

void TMainForm::viewLastDocument()
{
    if (!lastDocument_.isEmpty())
        DocumentViewer::view(lastDocument_, this);
}

void TMainForm::OptionsButtonClick()
{
    OptionsPanel->setVisible(OptionsPanel->isHidden());
    OptionsButton->setText(OptionsPanel->isVisible() ? QStringLiteral("Options <<") : QStringLiteral("Options >>"));
    relayout();
}

void TMainForm::FontButtonClick()
{
    if (const auto font = dialogs::chooseFont(this, FontDialog)) {
        // A new script is the user's choice: from now on it reads every text file.
        scriptChosen_ = scriptChosen_ || font->charset != FontDialog.charset;
        FontDialog = *font;
    }
}

void TMainForm::BackgroundButtonClick()
{
    if (const auto color = dialogs::chooseColor(this, ColorDialog))
        ColorDialog = *color;
}

void TMainForm::InfoLClick()
{
    const QString guide = findUserGuide(QCoreApplication::applicationDirPath());
    // Without a browser or launcher nothing opens: the strip says where the guide is.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(guide)))
        showStripText(tr("Kein Programm zum Anzeigen des Handbuchs gefunden; das Handbuch ist %1").arg(guide), false);
}

void TMainForm::PreviewCBClick()
{
    if (!preview_)
        return;
    preview_->setShown(PreviewCB->isChecked());
    showSelectedInPreview(true);
}

void TMainForm::FileListClick()
{
    // A selection by the user reads the file anew, also the entry on view.
    showSelectedInPreview(true);
}

void TMainForm::showSelectedInPreview(bool userSelected)
{
    if (!preview_ || !PreviewCB->isChecked())
        return;
    // Cleared first: an entry that cannot be shown leaves no older picture,
    // and no selection shows black.
    preview_->showPicture(Picture());
    const QList<int> selected = FileList->selectedRows();
    if (selected.isEmpty())
        return;
    const Entry entry = FileList->entryAt(selected.first());
    const QSize area = preview_->pictureArea();
    // Cleared first: an entry that cannot be shown leaves no older picture.
    preview_->showPicture(Picture());
    try {
        preview_->showPages(
            previewOf(entry, pageOptions().text, [area](QSize nominal) { return previewDrawnSize(nominal, area); }));
        failedInPreview_.reset();
    } catch (const Error&) {
        // Reported at each selection by the user, but once only while the
        // list changes around the same broken entry.
        if (!userSelected && failedInPreview_ == entry)
            return;
        failedInPreview_ = entry;
        throw;
    }
}

void TMainForm::ShowDirectoryDialog(QObject* sender)
{
    const std::optional<QString> folder = dialogs::browseFolder(this, folderBrowsePrompt());
    if (!folder)
        return;
    switch (folderKindForButton(sender ? sender->objectName() : QString())) {
    case FolderKind::Picture:
        PictureDir = *folder;
        OpenDialog.initialDir = initialFolderFor(*folder);
        break;
    case FolderKind::Text:
        TextDir = *folder;
        OpenDialogTXT.initialDir = initialFolderFor(*folder);
        break;
    case FolderKind::Output:
        OutputDir = *folder;
        SaveDialog.initialDir = initialFolderFor(*folder);
        break;
    case FolderKind::None:
        break;
    }
}

QString TMainForm::gameCode() const
{
    return GameCode1->currentText() + gameCodeDigits(*GameCode2);
}

void TMainForm::lockWindow(bool locked)
{
    building_ = locked;
    setEnabled(!locked);
    Panel1->setVisible(locked);
    Panel1->raise();
    ProgressBar->setVisible(locked || stripShown_);
    relayout();
    if (locked)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool TMainForm::askCancelBuild()
{
    if (askingCancel_ || cancelRequested_)
        return cancelRequested_;
    askingCancel_ = true;
    const bool yes = dialogs::confirm(this, tr("Die Erstellung abbrechen?"));
    askingCancel_ = false;
    if (yes && building_) {
        cancelRequested_ = true;
        Panel1->setText(tr("Wird abgebrochen..."));
    }
    return yes;
}

void TMainForm::showStripText(const QString& text, bool finished)
{
    stripShown_ = true;
    ProgressBar->setValue(finished ? ProgressBar->maximum() : ProgressBar->minimum());
    ProgressBar->setFormat(text);
    ProgressBar->setTextVisible(true);
    ProgressBar->show();
    relayout();
}

void TMainForm::listChanged()
{
    if (!stripShown_ || building_)
        return;
    stripShown_ = false;
    ProgressBar->setTextVisible(false);
    ProgressBar->hide();
    relayout();
}

void TMainForm::CreateBtnClick()
{
    if (FileList->count() == 0) {
        dialogs::showError(this, QStringLiteral("Please add files first!"));
        return;
    }
    if (gameCodeDigits(*GameCode2).contains(QLatin1Char(' '))) {
        dialogs::showError(
            this, QStringLiteral("Please enter the Game Code that used in the Game the Document is for!"));
        return;
    }
    writeLastGameCode(gameCode());
    stripShown_ = false;
    cancelRequested_ = false;
    FileList->clearMarks();
    lockWindow(true);
    try {
        buildDocument();
    } catch (const Cancelled&) {
        // A cancel the user asked for needs no error box; the strip says it.
        showStripText(cancelledMessage(), false);
    } catch (...) {
        dialogs::showException(std::current_exception());
    }
    handlePendingEvents();
    Panel1->setText(QStringLiteral("Please Wait..."));
    lockWindow(false);
    if (closeAfterBuild_) {
        closeAfterBuild_ = false;
        close();
    }
}

PageProgress TMainForm::barProgress(const EntryList& entries)
{
    // Steps within each entry, so a long text file moves the bar page by page.
    constexpr int kSteps = 1000;
    ProgressBar->setRange(0, int(entries.size()) * kSteps);
    ProgressBar->setValue(0);
    ProgressBar->setFormat(QString());
    ProgressBar->setTextVisible(true);
    PageProgress progress;
    QProgressBar* bar = ProgressBar;
    const QStringList paths = entryPaths(entries);
    // The hooks run on the build's thread; the bar is changed on this one.
    // Late ones, handled after the strip took its final text, are dropped.
    progress.entryStarted = [this, bar, paths](int index) {
        const QString name = QFileInfo(paths[index]).fileName();
        QMetaObject::invokeMethod(
            bar,
            [this, bar, index, name] {
                if (stripShown_)
                    return;
                bar->setValue(index * kSteps);
                bar->setFormat(name);
            },
            Qt::QueuedConnection);
    };
    progress.entryProgress = [this, bar](int index, double fraction) {
        const int value = index * kSteps + int(std::clamp(fraction, 0.0, 1.0) * kSteps);
        QMetaObject::invokeMethod(
            bar,
            [this, bar, value] {
                if (!stripShown_)
                    bar->setValue(value);
            },
            Qt::QueuedConnection);
    };
    progress.cancelled = [this] { return cancelRequested_.load(); };
    return progress;
}

void TMainForm::buildDocument()
{
    DocumentRequest request;
    request.entries = FileList->entries();
    request.gameCode = gameCode();
    request.options = pageOptions();
    request.dataDir = DataDir;
    request.packerDir = packerDir_;

    DocumentHooks hooks;
    hooks.pages = barProgress(request.entries);
    EntryMarks marks;
    marks.collectFrom(hooks.pages);
    hooks.pump = handlePendingEvents;
    hooks.warning = [](const QString& message) { dialogs::showErrorBox(message); };
    hooks.waiting = [this] { Panel1->setText(tr("Warten auf eine andere Erstellung...")); };
    QString savedTo; // empty while the document stays in the data folder
    hooks.deliver = [&](const QString&) {
        // The marks before the save dialog, so they are seen while choosing where to save.
        marks.show(*FileList);
        Panel1->setText(QStringLiteral("Please Wait..."));
        const std::optional<QString> target
            = dialogs::saveFile(this, SaveDialog, { QStringLiteral("DOCUMENT.DAT (DOCUMENT.DAT)") });
        if (!target)
            return;
        handlePendingEvents();
        const OutputTarget output = OutputTarget::fromPath(*target);
        output.check(request.entries);
        output.deliver(DataDir);
        savedTo = output.shown();
        lastDocument_ = QFileInfo(*target).absoluteFilePath();
        viewLastDocument_->setEnabled(true);
    };
    int pagesMade = 0;
    try {
        pagesMade = makeDocument(request, hooks);
    } catch (...) {
        marks.show(*FileList);
        throw;
    }
    showStripText(buildSummary(pagesMade, marks.skippedCount(), savedTo,
                      QDir::toNativeSeparators(DataDir + QLatin1Char('/') + documentFileName())),
        true);
}

} // namespace quorvel
