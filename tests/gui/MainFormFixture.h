// A real main window on the offscreen platform, with the packer's two files
// in a temporary program folder, a temporary data home and scripted dialogs.
#pragma once

#include "gui/Dialogs.h"
#include "gui/MainForm.h"
#include "gui/PreviewWin.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace quorvel::test {

class MainFormFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        qputenv("XDG_STATE_HOME", home.file(QStringLiteral("state")).toLocal8Bit());
        writeBytes(program.file(QStringLiteral("folvane.exe")), "#!/bin/sh\n");
        writeBytes(program.file(QStringLiteral("cygwin1.dll")), "");
        ScriptedAnswers::reset();
        ScriptedAnswers::enable();
    }
    void TearDown() override
    {
        preview.reset();
        form.reset();
        ScriptedAnswers::reset();
    }

    // Creates the window and the preview; `show` runs FormShow.
    TMainForm& makeForm(bool show = false)
    {
        form = std::make_unique<TMainForm>(program.path());
        preview = std::make_unique<TPreviewFrom>();
        form->setPreviewWindow(preview.get());
        if (show) {
            form->show();
            form->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        }
        return *form;
    }

    // The window's control of that object name and type; a missing one
    // fails the test instead of crashing it.
    template <typename T> T* control(const char* name) const
    {
        T* found = form->findChild<T*>(QLatin1String(name));
        if (!found)
            throw std::runtime_error(std::string("no control ") + name);
        return found;
    }

    QListWidget* fileList() const { return control<QListWidget>("FileList"); }
    QPushButton* button(const char* name) const { return control<QPushButton>(name); }

    QStringList listEntries() const
    {
        QStringList entries;
        const QListWidget* list = fileList();
        for (int i = 0; i < list->count(); ++i)
            entries << list->item(i)->text();
        return entries;
    }

    QString dataDir() const { return home.path() + QStringLiteral("/Quorvel"); }
    QStringList& messages() { return ScriptedAnswers::shownMessages(); }

    TempDir program;
    TempDir home;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TPreviewFrom> preview;
};

} // namespace quorvel::test
