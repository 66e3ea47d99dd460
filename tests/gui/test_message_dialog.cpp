// The real message dialogs: German captions and buttons, English ones under
// English locales, Ctrl+C copies.
#include "core/Translation.h"
#include "gui/Dialogs.h"
#include "pictures/PictureLoader.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Runs `inspect` on the modal dialog as soon as it is up.
void whenDialogOpens(std::function<void(QMessageBox&)> inspect)
{
    // The dialog functions block until their box is closed, so the check has to be queued before
    // the dialog is opened. The zero timer cannot fire until events are processed again, which
    // happens in the box's own modal loop.
    QTimer::singleShot(0, [inspect] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The cast gives null both when no modal widget is up and when it is not a QMessageBox.
        // ASSERT_NE then leaves this lambda only: the failure is recorded and `inspect` is
        // skipped, but the test body goes on.
        ASSERT_NE(box, nullptr);
        inspect(*box);
    });
}

// The order of buttons in a box depends on the platform's style, so the texts are sorted before
// they are compared. Expected lists must be in the same order: "&" sorts before letters, so "&Ja",
// "&Nein" come before "Abbrechen".
QStringList buttonTexts(const QMessageBox& box)
{
    QStringList texts;
    for (QAbstractButton* button : box.buttons())
        texts << button->text();
    texts.sort();
    return texts;
}

TEST(MessageDialog, ErrorIsFehlerWithOk)
{
    ScriptedAnswers::reset();
    whenDialogOpens([](QMessageBox& box) {
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Fehler"));
        EXPECT_EQ(box.icon(), QMessageBox::Critical);
        EXPECT_EQ(buttonTexts(box), QStringList { QStringLiteral("OK") });
        // Qt makes the only button of a message box its escape button, so Escape ends this box and
        // lets showError return.
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    dialogs::showError(nullptr, QStringLiteral("Please add files first!"));
}

TEST(MessageDialog, CtrlCCopiesTheTextOfEveryMessageBox)
{
    // `open` holds the dialog call unexecuted, so that the loop can queue its check first and open
    // the box afterwards.
    struct Case {
        const char* name;
        std::function<void()> open;
        QString copied;
    };
    // Each expected text is a fragment: the caption, a dashed rule and the message, each ending in
    // a line break. The error box is given "Not enough memory" and must copy "Not enough memory."
    // with the period it adds.
    const Case cases[] = {
        { "error", [] { dialogs::showError(nullptr, QStringLiteral("Please add files first!")); },
            QStringLiteral("Fehler\n---------------------------\nPlease add files first!\n") },
        { "confirmation", [] { dialogs::confirm(nullptr, QStringLiteral("Would you really clear the list?")); },
            QStringLiteral("Bestätigung\n---------------------------\nWould you really clear the list?\n") },
        { "error box", [] { dialogs::showErrorBox(QStringLiteral("Not enough memory")); },
            QStringLiteral("Quorvel GUI\n---------------------------\nNot enough memory.\n") },
    };
    ScriptedAnswers::reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that text found afterwards was put there by this box and not
        // left over from the case before.
        QApplication::clipboard()->clear();
        whenDialogOpens([](QMessageBox& box) {
            // The copy has to be made while the box is open; the clipboard is read only after
            // `open` has returned.
            QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
            // Every box puts its row of buttons in the middle.
            const auto* row = box.findChild<QDialogButtonBox*>();
            EXPECT_TRUE(row && row->centerButtons());
            QTest::keyClick(&box, Qt::Key_Escape);
            // A box that is still up after Escape is asked to close as well, because `open` does
            // not return while its dialog is running.
            if (box.isVisible())
                box.close();
        });
        c.open();
        // Looks for the fragment only, as Qt puts further rules and the button texts around it. On
        // failure the whole clipboard text is printed.
        EXPECT_TRUE(QApplication::clipboard()->text().contains(c.copied))
            << QApplication::clipboard()->text().toStdString();
    }
}

TEST(MessageDialog, ConfirmationIsBestaetigungWithJaByDefaultAndNeinOnEscape)
{
    // Two boxes are opened in turn with the same question. The first is left with Escape and must
    // give false, the second with Return and must give true, so both results are tied to a key.
    ScriptedAnswers::reset();
    whenDialogOpens([](QMessageBox& box) {
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Bestätigung"));
        EXPECT_EQ(box.icon(), QMessageBox::Question);
        // The ampersand marks the shortcut letter and is part of what text() returns, so it
        // belongs in the expected strings.
        EXPECT_EQ(buttonTexts(box), (QStringList { QStringLiteral("&Ja"), QStringLiteral("&Nein") }));
        EXPECT_EQ(box.defaultButton()->text(), QStringLiteral("&Ja"));
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    EXPECT_FALSE(dialogs::confirm(nullptr, QStringLiteral("Would you really clear the list?")));
    // Return presses the default button. Together with the check on defaultButton() above, a true
    // result shows that "&Ja" is the button that confirms.
    whenDialogOpens([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); });
    EXPECT_TRUE(dialogs::confirm(nullptr, QStringLiteral("Would you really clear the list?")));
}

TEST(MessageDialog, ErrorBoxIsTitledWithTheApplicationAndAddsThePeriod)
{
    ScriptedAnswers::reset();
    whenDialogOpens([](QMessageBox& box) {
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Quorvel GUI"));
        EXPECT_EQ(box.text(), QStringLiteral("In /x/config.dat kann nicht geschrieben werden."));
        // Ends the box without pressing a button, which is enough here because showErrorBox's
        // result is not used.
        box.accept();
    });
    // The message is passed without its closing period, while the check above expects the box's
    // text to end in one.
    dialogs::showErrorBox(QStringLiteral("In /x/config.dat kann nicht geschrieben werden"));
}

TEST(MessageDialog, CaptionsAndButtonsFollowTheLocale)
{
    // The C locale expects the same German texts as de_DE, and only the two English locales expect
    // English ones. A new caption needs a value in all four rows.
    const struct {
        const char* locale;
        QString error;
        QString confirmation;
        QString yes, no, cancel;
        QString allFilter;
        QString metafiles;
    } cases[] = {
        { "C.UTF-8", QStringLiteral("Fehler"), QStringLiteral("Bestätigung"), QStringLiteral("&Ja"),
            QStringLiteral("&Nein"), QStringLiteral("Abbrechen"), QStringLiteral("Alle ("),
            QStringLiteral("Metadateien (*.wmf)") },
        { "de_DE.UTF-8", QStringLiteral("Fehler"), QStringLiteral("Bestätigung"), QStringLiteral("&Ja"),
            QStringLiteral("&Nein"), QStringLiteral("Abbrechen"), QStringLiteral("Alle ("),
            QStringLiteral("Metadateien (*.wmf)") },
        { "en_US.UTF-8", QStringLiteral("Error"), QStringLiteral("Confirmation"), QStringLiteral("&Yes"),
            QStringLiteral("&No"), QStringLiteral("Cancel"), QStringLiteral("All ("),
            QStringLiteral("Metafiles (*.wmf)") },
        { "en_GB.UTF-8", QStringLiteral("Error"), QStringLiteral("Confirmation"), QStringLiteral("&Yes"),
            QStringLiteral("&No"), QStringLiteral("Cancel"), QStringLiteral("All ("),
            QStringLiteral("Metafiles (*.wmf)") },
    };
    // Brings the expected texts into the order that buttonTexts returns. For example, yes, no and
    // cancel in English become "&No", "&Yes", "Cancel". The list is taken by value, so the table's
    // strings stay as they are.
    const auto sorted = [](QStringList texts) {
        texts.sort();
        return texts;
    };
    ScriptedAnswers::reset();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // The result may be null, in which case nothing is installed and the built-in texts are
        // checked. Installing does not hand over ownership: the pointer here keeps the translator
        // alive through all the dialogs of this case.
        const std::unique_ptr<QTranslator> translator = loadTranslation(test::binDir(), { {}, c.locale, {}, {} });
        if (translator)
            QCoreApplication::installTranslator(translator.get());

        // Capturing by reference is possible because the box opens and closes within this pass of
        // the loop, while `c` and `sorted` still exist.
        whenDialogOpens([&](QMessageBox& box) {
            EXPECT_EQ(box.windowTitle(), c.error);
            EXPECT_EQ(buttonTexts(box), QStringList { QStringLiteral("OK") });
            QTest::keyClick(&box, Qt::Key_Escape);
        });
        dialogs::showError(nullptr, QStringLiteral("Please add files first!"));
        whenDialogOpens([&](QMessageBox& box) {
            EXPECT_EQ(box.windowTitle(), c.confirmation);
            EXPECT_EQ(buttonTexts(box), sorted({ c.yes, c.no }));
            EXPECT_EQ(box.defaultButton()->text(), c.yes);
            QTest::keyClick(&box, Qt::Key_Escape);
        });
        EXPECT_FALSE(dialogs::confirm(nullptr, QStringLiteral("Would you really clear the list?")));
        whenDialogOpens([&](QMessageBox& box) {
            EXPECT_EQ(box.windowTitle(), c.confirmation);
            EXPECT_EQ(buttonTexts(box), sorted({ c.yes, c.no, c.cancel }));
            QTest::keyClick(&box, Qt::Key_Escape);
        });
        // Escape in the box with three buttons means cancel, and cancelling gives no value at all.
        // That keeps it apart from an answer of no, unlike in confirm, where Escape gives false.
        EXPECT_EQ(dialogs::askSave(nullptr, QStringLiteral("Save the changes to the list?")), std::nullopt);
        // The picture dialog's filters, the added ones in the locale's language too.
        const QStringList filters = pictureNameFilters();
        EXPECT_TRUE(filters.first().startsWith(c.allFilter)) << filters.first().toStdString();
        EXPECT_TRUE(filters.contains(c.metafiles));
        // The error caption doubles as the mark of the language: "Fehler" in the row means that
        // the German filter name is expected, anything else the English one.
        EXPECT_TRUE(filters.contains(c.error == QStringLiteral("Fehler") ? QStringLiteral("Dokumente (*.dat)")
                                                                         : QStringLiteral("Documents (*.dat)")));

        // Taken out while the translator still exists, so that the next locale starts from the
        // built-in texts again.
        if (translator)
            QCoreApplication::removeTranslator(translator.get());
    }
}

} // namespace
