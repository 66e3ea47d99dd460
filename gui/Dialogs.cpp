#include "gui/Dialogs.h"

#include "core/Colors.h"
#include "core/Error.h"
#include "gui/CropDialog.h"
#include "gui/FontDialog.h"
#include "gui/PictureFileDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <deque>

namespace quorvel {

namespace {

struct Script {
    bool active = false;
    std::deque<std::any> answers;
    QStringList log;
};

Script& script()
{
    static Script instance;
    return instance;
}

// The next queued answer; nothing when none is queued or it is a cancel.
template <typename T> std::optional<T> scripted()
{
    auto answer = ScriptedAnswers::take();
    if (!answer || answer->type() == typeid(ScriptedAnswers::Cancel))
        return std::nullopt;
    return std::any_cast<T>(*answer);
}

QString applicationTitle()
{
    return QStringLiteral("Quorvel GUI");
}

QString errorCaption()
{
    return QCoreApplication::translate("Dialogs", "Fehler");
}

QString confirmationCaption()
{
    return QCoreApplication::translate("Dialogs", "Bestätigung");
}

// The window that owns a dialog: the one asked for, else the active window.
QWidget* ownerFor(QWidget* parent)
{
    return parent ? parent->window() : QApplication::activeWindow();
}

// A modal dialog opened while one of our always-on-top windows (the preview)
// is shown must not open under it: it joins that layer, and as the newest
// window there it stacks above.
void keepAboveOurWindows(QDialog& dialog)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget* window : windows) {
        if (window != &dialog && window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
            return;
        }
    }
}

// A message box centred on the screen, whose Ctrl+C copies caption, text and
// buttons as plain text.
class CopyableMessageBox : public QMessageBox {
public:
    CopyableMessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons, QWidget* owner)
        : QMessageBox(icon, title, text, buttons, owner)
    {
        keepAboveOurWindows(*this);
        // The row of buttons sits in the middle, not at the right.
        if (auto* row = findChild<QDialogButtonBox*>())
            row->setCenterButtons(true);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        // The box has its final size here and is not yet mapped.
        QMessageBox::showEvent(event);
        const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        QRect outer = frameGeometry();
        outer.moveCenter(screen->geometry().center());
        move(outer.topLeft());
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (!event->matches(QKeySequence::Copy)) {
            QMessageBox::keyPressEvent(event);
            return;
        }
        const QString rule = QStringLiteral("---------------------------\n");
        QStringList buttonTexts;
        for (QAbstractButton* button : buttons())
            buttonTexts << button->text().remove(QLatin1Char('&'));
        QGuiApplication::clipboard()->setText(rule + windowTitle() + QLatin1Char('\n') + rule + text()
            + QLatin1Char('\n') + rule + buttonTexts.join(QLatin1Char(' ')) + QLatin1Char('\n') + rule);
    }
};

// A file dialog with no remembered folder starts in the home folder.
QString startFolder(const QString& remembered)
{
    return remembered.isEmpty() ? QDir::homePath() : remembered;
}

} // namespace

void ScriptedAnswers::push(std::any answer)
{
    script().active = true;
    script().answers.push_back(std::move(answer));
}

std::optional<std::any> ScriptedAnswers::take()
{
    if (!script().active)
        return std::nullopt;
    if (script().answers.empty())
        throw std::logic_error("a dialog ran with no scripted answer");
    std::any answer = std::move(script().answers.front());
    script().answers.pop_front();
    return answer;
}

bool ScriptedAnswers::active()
{
    return script().active;
}
QStringList& ScriptedAnswers::shownMessages()
{
    return script().log;
}
void ScriptedAnswers::enable()
{
    script().active = true;
}

void ScriptedAnswers::reset()
{
    script().active = false;
    script().answers.clear();
    script().log.clear();
}

namespace dialogs {

QString withFinalPeriod(const QString& message)
{
    if (message.isEmpty() || message.back().unicode() <= u'.')
        return message;
    return message + QLatin1Char('.');
}

void showError(QWidget* parent, const QString& message)
{
    if (ScriptedAnswers::active()) {
        ScriptedAnswers::shownMessages() << errorCaption() + QStringLiteral(": ") + message;
        return;
    }
    CopyableMessageBox box(QMessageBox::Critical, errorCaption(), message, QMessageBox::NoButton, ownerFor(parent));
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

bool confirm(QWidget* parent, const QString& message)
{
    if (ScriptedAnswers::active()) {
        ScriptedAnswers::shownMessages() << confirmationCaption() + QStringLiteral(": ") + message;
        return scripted<bool>().value_or(false);
    }
    CopyableMessageBox box(
        QMessageBox::Question, confirmationCaption(), message, QMessageBox::NoButton, ownerFor(parent));
    QPushButton* yes = box.addButton(QCoreApplication::translate("Dialogs", "&Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QCoreApplication::translate("Dialogs", "&Nein"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

std::optional<bool> askSave(QWidget* parent, const QString& message)
{
    if (ScriptedAnswers::active()) {
        ScriptedAnswers::shownMessages() << confirmationCaption() + QStringLiteral(": ") + message;
        return scripted<bool>();
    }
    CopyableMessageBox box(
        QMessageBox::Question, confirmationCaption(), message, QMessageBox::NoButton, ownerFor(parent));
    QPushButton* yes = box.addButton(QCoreApplication::translate("Dialogs", "&Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QCoreApplication::translate("Dialogs", "&Nein"), QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(QCoreApplication::translate("Dialogs", "Abbrechen"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == yes)
        return true;
    if (box.clickedButton() == no)
        return false;
    return std::nullopt;
}

void showErrorBox(const QString& message)
{
    const QString text = withFinalPeriod(message);
    if (ScriptedAnswers::active()) {
        ScriptedAnswers::shownMessages() << applicationTitle() + QStringLiteral(": ") + text;
        return;
    }
    CopyableMessageBox box(QMessageBox::Critical, applicationTitle(), text, QMessageBox::Ok, ownerFor(nullptr));
    box.exec();
}

void showException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        showErrorBox(e.message());
    } catch (const std::bad_alloc&) {
        showErrorBox(QStringLiteral("Not enough memory"));
    } catch (const std::exception& e) {
        showErrorBox(QString::fromLocal8Bit(e.what()));
    }
}

QStringList openFiles(QWidget* parent, FileDialogState& state, const QStringList& nameFilters, bool picturePreview)
{
    QStringList files;
    if (ScriptedAnswers::active()) {
        files = scripted<QStringList>().value_or(QStringList());
    } else {
        PictureFileDialog dialog(ownerFor(parent), picturePreview);
        keepAboveOurWindows(dialog);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setNameFilters(nameFilters);
        dialog.setDirectory(startFolder(state.initialDir));
        if (!state.fileName.isEmpty())
            dialog.selectFile(state.fileName);
        if (dialog.exec() == QDialog::Accepted)
            files = dialog.selectedFiles();
    }
    if (!files.isEmpty())
        state.fileName = files.first();
    return files;
}

std::optional<QString> saveFile(QWidget* parent, FileDialogState& state, const QStringList& nameFilters)
{
    std::optional<QString> path;
    if (ScriptedAnswers::active()) {
        path = scripted<QString>();
    } else {
        QFileDialog dialog(ownerFor(parent));
        keepAboveOurWindows(dialog);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(nameFilters);
        dialog.setDirectory(startFolder(state.initialDir));
        if (!state.fileName.isEmpty())
            dialog.selectFile(state.fileName);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().first();
    }
    if (path)
        state.fileName = *path;
    return path;
}

std::optional<QString> browseFolder(QWidget* parent, const QString& prompt)
{
    if (ScriptedAnswers::active()) {
        return scripted<QString>();
    }
    QFileDialog dialog(ownerFor(parent), prompt);
    keepAboveOurWindows(dialog);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setDirectory(QDir::homePath());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<FontSpec> chooseFont(QWidget* parent, const FontSpec& current)
{
    if (ScriptedAnswers::active()) {
        return scripted<FontSpec>();
    }
    FontDialog dialog(current, ownerFor(parent));
    keepAboveOurWindows(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.font();
}

std::optional<QRect> chooseCrop(
    QWidget* parent, const QImage& picture, QSize pixels, const std::optional<QRect>& current)
{
    if (ScriptedAnswers::active())
        return scripted<QRect>();
    CropDialog dialog(picture, pixels, current, ownerFor(parent));
    keepAboveOurWindows(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.crop().isEmpty())
        return std::nullopt;
    return dialog.crop();
}

std::optional<ColorRef> chooseColor(QWidget* parent, ColorRef current)
{
    if (ScriptedAnswers::active()) {
        return scripted<ColorRef>();
    }
    QColorDialog dialog(colorFromRef(current), ownerFor(parent));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    keepAboveOurWindows(dialog);
    if (dialog.exec() != QDialog::Accepted || !dialog.selectedColor().isValid())
        return std::nullopt;
    return refFromColor(dialog.selectedColor());
}

} // namespace dialogs

} // namespace quorvel
