// Every text of the main window (captions, tooltips, menu entries, its
// questions and file filters) under the C locale, a German and an English
// one: each speaks one language, German under C and German locales (the
// captions the window was designed with stay as they are), English under
// English ones.
#include "core/Translation.h"
#include "gui/FileFilters.h"
#include "pictures/PictureLoader.h"
#include "project/Project.h"
#include "tests/gui/MainFormFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Words that only one of the two languages uses.
const QSet<QString> kEnglishWords = { "the", "of", "to", "and", "is", "are", "was", "were", "not", "no", "with", "from",
    "this", "that", "its", "be", "or", "on", "it", "for", "a", "files", "file", "list", "lists", "page", "pages",
    "entry", "entries", "picture", "pictures", "folder", "show", "open", "save", "add", "move", "up", "down", "view",
    "document", "documents", "undo", "redo", "rotate", "right", "left", "crop", "straighten", "trim", "fit", "width",
    "reset", "split", "spread", "user", "guide", "cancel", "build", "last", "margins", "preparation", "archives",
    "changes", "bring", "back", "did", "close", "normally", "time", "where", "each", "becomes" };
const QSet<QString> kGermanWords = { "der", "die", "das", "und", "ist", "nicht", "ein", "eine", "einer", "zu", "zur",
    "für", "von", "mit", "den", "dem", "des", "im", "wird", "wurde", "werden", "auf", "aus", "oder", "sie", "seine",
    "liste", "listen", "datei", "dateien", "seite", "seiten", "ordner", "öffnen", "speichern", "ansehen", "drehen",
    "nach", "oben", "unten", "rückgängig", "wiederholen", "zuschneiden", "begradigen", "einträge", "eintrag",
    "dokument", "dokumente", "bilder", "schrift", "höhe", "änderungen", "zurückholen", "letztes", "erstellung",
    "abbrechen", "archive", "alle" };

// The window's captions of its design, kept as they are under every locale
// but English ones; "Portable Document Format" is a format's name.
const QSet<QString> kDesigned = { "Quorvel", "Files:", "Options >>", "Options <<", "Game Code:", "Add Textfiles",
    "Delete Selected", "Select Files", "Create", "Please Wait...", "Show preview",
    "Compression:", "Text Options:", "Select Font", "Select BG", "Height:", "Add FileName\nat top of the Text",
    "Directorys:", "Picture Dir", "Text Dir", "Output Dir", "Reset Config", "Save Config", "Delete", "Clear List",
    "Preview", "Would you really clear the list?", "Text Files (*.txt)", "Portable Document Format (*.pdf)" };

QStringList wordsOf(const QString& text)
{
    QString plain = text;
    plain.remove(QLatin1Char('&'));
    plain.remove(QRegularExpression(QStringLiteral("\\([^)]*\\*\\.[^)]*\\)"))); // file patterns
    return plain.toLower().split(QRegularExpression(QStringLiteral("[^\\p{L}]+")), Qt::SkipEmptyParts);
}

// The words of `text` that belong to the other language than `english` says.
QStringList foreignWords(const QString& text, bool english)
{
    QStringList foreign;
    for (const QString& word : wordsOf(text)) {
        if (english ? (kGermanWords.contains(word) || word.contains(QRegularExpression(QStringLiteral("[äöüß]"))))
                    : kEnglishWords.contains(word))
            foreign << word;
    }
    return foreign;
}

class WindowLanguages : public MainFormFixture {
protected:
    // Every text the window shows without a file in its list.
    QStringList windowTexts()
    {
        QStringList texts { form->windowTitle(), preview->windowTitle() };
        for (QWidget* widget : form->findChildren<QWidget*>()) {
            texts << widget->toolTip();
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                texts << button->text();
            if (auto* label = qobject_cast<QLabel*>(widget))
                texts << label->text();
            if (auto* menu = qobject_cast<QMenu*>(widget))
                texts << menu->title();
        }
        for (QAction* action : form->findChildren<QAction*>())
            texts << action->text() << action->toolTip();
        texts << selectFilesNameFilters() << projectNameFilter();
        texts.removeAll(QString());
        return texts;
    }
};

TEST_F(WindowLanguages, EveryTextSpeaksTheLocalesLanguage)
{
    const struct {
        const char* locale;
        bool english;
    } cases[] = { { "C.UTF-8", false }, { "de_DE.UTF-8", false }, { "en_US.UTF-8", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const std::unique_ptr<QTranslator> translator = loadTranslation(binDir(), { {}, c.locale, {}, {} });
        ASSERT_EQ(translator != nullptr, c.english);
        if (translator)
            QCoreApplication::installTranslator(translator.get());

        // The list kept by a window that did not close normally: its question.
        Project kept;
        kept.entries = projectEntries(entriesFromPaths({ home.file(QStringLiteral("a.png")) }));
        QDir().mkpath(dataDir());
        writeProject(autosaveProjectPath(), kept);
        messages().clear();
        ScriptedAnswers::push(true);
        makeForm(true);
        QStringList texts = windowTexts();
        // A changed list asks before closing.
        ScriptedAnswers::push(ScriptedAnswers::Cancel {});
        EXPECT_FALSE(form->close());
        ASSERT_EQ(messages().size(), 2);
        texts << messages(); // caption and question

        int checked = 0;
        for (const QString& text : texts) {
            if (!c.english && (kDesigned.contains(text) || text.startsWith(QStringLiteral("Version: "))))
                continue;
            ++checked;
            EXPECT_EQ(foreignWords(text, c.english), QStringList()) << text.toStdString();
        }
        EXPECT_GT(checked, 40);

        form.reset();
        preview.reset();
        if (translator)
            QCoreApplication::removeTranslator(translator.get());
    }
}

} // namespace
