// Every modal dialog of the application goes through here: the message
// dialog, the application error box, the file, folder, font and colour
// dialogs. Tests queue answers with ScriptedAnswers; a queued answer is taken
// instead of showing the dialog, and every message is logged.
#pragma once

#include "core/FontSpec.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <any>
#include <optional>

class QWidget;

namespace quorvel {

// What a file dialog remembers between uses: the folder it starts in and its
// current file name (after a confirmed use, the full path of the first file).
struct FileDialogState {
    QString initialDir;
    QString fileName;
};

namespace dialogs {

// Adds the final "." of the error box unless the text ends in "." or in a
// character that comes before "." in code order.
QString withFinalPeriod(const QString& message);

// The German captions and buttons below read in the user's language
// (core/Translation.h).
// The message dialog, error kind: caption "Fehler", stop icon, "OK".
void showError(QWidget* parent, const QString& message);
// The message dialog, confirmation kind: caption "Bestätigung", question
// icon, "&Ja" (default) and "&Nein" (Esc). True for yes.
bool confirm(QWidget* parent, const QString& message);
// The message dialog asking whether to save: caption "Bestätigung", question
// icon, "&Ja" (default), "&Nein" and "Abbrechen" (Esc). True to save, false
// not to, nullopt to stay.
std::optional<bool> askSave(QWidget* parent, const QString& message);
// The application error box: caption "Quorvel GUI", stop icon, OK.
void showErrorBox(const QString& message);

// Runs `handler`; an exception that escapes it is shown in the error box.
template <typename Handler> void guarded(Handler&& handler);
void showException(std::exception_ptr error);

// Open dialog for several files; empty on cancel. With `picturePreview` a
// pane beside the list shows the selected picture.
QStringList openFiles(QWidget* parent, FileDialogState& state, const QStringList& nameFilters, bool picturePreview);
// Save dialog; no question when the file exists. Nullopt on cancel.
std::optional<QString> saveFile(QWidget* parent, FileDialogState& state, const QStringList& nameFilters);
// Folder-browse dialog showing folders only, nothing preselected.
std::optional<QString> browseFolder(QWidget* parent, const QString& prompt);
std::optional<FontSpec> chooseFont(QWidget* parent, const FontSpec& current);
std::optional<ColorRef> chooseColor(QWidget* parent, ColorRef current);
// "Crop...": a rectangle of `picture` (shown at any size) in its own pixels
// (`pixels` size); nullopt on cancel or when none was drawn.
std::optional<QRect> chooseCrop(
    QWidget* parent, const QImage& picture, QSize pixels, const std::optional<QRect>& current);

} // namespace dialogs

// The test seam: answers taken in order by the next dialogs.
class ScriptedAnswers {
public:
    struct Cancel { };
    // QStringList for openFiles, QString for saveFile/browseFolder, bool for
    // confirm, FontSpec for chooseFont, ColorRef for chooseColor, QRect for
    // chooseCrop, Cancel for any of them; messages (showError, showErrorBox)
    // take none.
    static void push(std::any answer);
    static std::optional<std::any> take();
    static bool active();
    // "Fehler: text", "Bestätigung: text", "Quorvel GUI: text." as shown.
    static QStringList& shownMessages();
    // Stops scripting: answers and log cleared.
    static void reset();
    static void enable();
};

template <typename Handler> void dialogs::guarded(Handler&& handler)
{
    try {
        handler();
    } catch (...) {
        showException(std::current_exception());
    }
}

} // namespace quorvel
