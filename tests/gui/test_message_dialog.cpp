// The real message dialogs: German captions and buttons, Ctrl+C copies.
#include "gui/Dialogs.h"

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
    QTimer::singleShot(0, [inspect] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        inspect(*box);
    });
}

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
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    dialogs::showError(nullptr, QStringLiteral("Please add files first!"));
}

TEST(MessageDialog, CtrlCCopiesTheTextOfEveryMessageBox)
{
    struct Case {
        const char* name;
        std::function<void()> open;
        QString copied;
    };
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
        QApplication::clipboard()->clear();
        whenDialogOpens([](QMessageBox& box) {
            QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
            // Every box puts its row of buttons in the middle.
            const auto* row = box.findChild<QDialogButtonBox*>();
            EXPECT_TRUE(row && row->centerButtons());
            QTest::keyClick(&box, Qt::Key_Escape);
            if (box.isVisible())
                box.close();
        });
        c.open();
        EXPECT_TRUE(QApplication::clipboard()->text().contains(c.copied))
            << QApplication::clipboard()->text().toStdString();
    }
}

TEST(MessageDialog, ConfirmationIsBestaetigungWithJaByDefaultAndNeinOnEscape)
{
    ScriptedAnswers::reset();
    whenDialogOpens([](QMessageBox& box) {
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Bestätigung"));
        EXPECT_EQ(box.icon(), QMessageBox::Question);
        EXPECT_EQ(buttonTexts(box), (QStringList { QStringLiteral("&Ja"), QStringLiteral("&Nein") }));
        EXPECT_EQ(box.defaultButton()->text(), QStringLiteral("&Ja"));
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    EXPECT_FALSE(dialogs::confirm(nullptr, QStringLiteral("Would you really clear the list?")));
    whenDialogOpens([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); });
    EXPECT_TRUE(dialogs::confirm(nullptr, QStringLiteral("Would you really clear the list?")));
}

TEST(MessageDialog, ErrorBoxIsTitledWithTheApplicationAndAddsThePeriod)
{
    ScriptedAnswers::reset();
    whenDialogOpens([](QMessageBox& box) {
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Quorvel GUI"));
        EXPECT_EQ(box.text(), QStringLiteral("In /x/config.dat kann nicht geschrieben werden."));
        box.accept();
    });
    dialogs::showErrorBox(QStringLiteral("In /x/config.dat kann nicht geschrieben werden"));
}

} // namespace
