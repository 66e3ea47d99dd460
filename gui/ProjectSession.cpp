#include "gui/ProjectSession.h"

#include "core/Error.h"
#include "gui/FileFilters.h"
#include "gui/FileListBox.h"
#include "gui/ListHistory.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonValue>

namespace quorvel {

namespace {

// Within a second of a change.
constexpr int kKeepAfterMs = 700;

// The kept list's key for the project file it was opened from or saved to.
const QString kKeptFromKey = QStringLiteral("keptFrom");

} // namespace

ProjectSession::ProjectSession(QWidget* window, FileListBox* list, ListHistory* history,
    std::function<void(Project&)> takeChoices, std::function<void(const Project&)> applyChoices)
    : QObject(window)
    , window_(window)
    , list_(list)
    , history_(history)
    , takeChoices_(std::move(takeChoices))
    , applyChoices_(std::move(applyChoices))
{
    keep_.setSingleShot(true);
    keep_.setInterval(kKeepAfterMs);
    connect(&keep_, &QTimer::timeout, this, [this] { keepNow(); });
    connect(history_, &ListHistory::changed, this, &ProjectSession::keepSoon);
}

Project ProjectSession::current() const
{
    Project project = loaded_;
    project.entries.clear();
    for (const ListRow& row : list_->rows())
        project.entries << row.entry;
    takeChoices_(project);
    return project;
}

void ProjectSession::open(const QString& path)
{
    Project project = readProject(path);
    QList<ListRow> rows;
    for (const ProjectEntry& entry : project.entries)
        rows << ListRow { entry, {}, {} };
    list_->setRows(rows);
    applyChoices_(project);
    loaded_ = std::move(project);
    path_ = QFileInfo(path).absoluteFilePath();
    dialog_.fileName = path_;
    history_->restart();
    history_->markSaved();
}

void ProjectSession::openChosen()
{
    if (!mayClose())
        return;
    const QStringList chosen = dialogs::openFiles(window_, dialog_, { projectNameFilter() }, false);
    if (!chosen.isEmpty())
        open(chosen.first());
}

bool ProjectSession::save()
{
    if (path_.isEmpty())
        return saveAs();
    try {
        writeProject(path_, current());
    } catch (const Error& error) {
        dialogs::showError(window_, error.message());
        return false;
    }
    history_->markSaved();
    return true;
}

bool ProjectSession::saveAs()
{
    std::optional<QString> chosen = dialogs::saveFile(window_, dialog_, { projectNameFilter() });
    if (!chosen)
        return false;
    if (QFileInfo(*chosen).suffix().isEmpty())
        *chosen += QLatin1Char('.') + projectFileSuffix();
    path_ = QFileInfo(*chosen).absoluteFilePath();
    return save();
}

bool ProjectSession::mayClose()
{
    if (!history_->modified())
        return true;
    const std::optional<bool> answer = dialogs::askSave(window_, tr("Die Änderungen an der Liste speichern?"));
    if (!answer)
        return false;
    return !*answer || save();
}

void ProjectSession::closed()
{
    keep_.stop();
    QFile::remove(autosaveProjectPath());
}

void ProjectSession::offerRestore()
{
    const QString kept = autosaveProjectPath();
    if (!QFileInfo::exists(kept))
        return;
    if (!dialogs::confirm(window_, tr("Quorvel wurde zuletzt nicht normal beendet. Seine Liste zurückholen?"))) {
        QFile::remove(kept);
        return;
    }
    try {
        Project project = readProject(kept);
        // Back as the list it was: named by its project file, if it had
        // one, and not saved, so the question before closing comes.
        const QJsonValue from = project.unknown.take(kKeptFromKey);
        QList<ListRow> rows;
        for (const ProjectEntry& entry : project.entries)
            rows << ListRow { entry, {}, {}, {} };
        history_->change(tr("Zurückholen"), rows, {});
        applyChoices_(project);
        loaded_ = std::move(project);
        if (from.isString() && !from.toString().isEmpty()) {
            path_ = from.toString();
            dialog_.fileName = path_;
        }
    } catch (const Error& error) {
        dialogs::showError(window_, error.message());
    }
}

void ProjectSession::keepSoon()
{
    keep_.start();
}

void ProjectSession::keepNow()
{
    // The list as it stands, with the project file it belongs to; an empty
    // list, or one its project file holds as it is, needs no keeping.
    const QString kept = autosaveProjectPath();
    if (list_->count() == 0 || (!history_->modified() && !path_.isEmpty())) {
        QFile::remove(kept);
        return;
    }
    try {
        Project project = current();
        if (!path_.isEmpty())
            project.unknown.insert(kKeptFromKey, path_);
        writeProject(kept, project);
    } catch (const Error&) {
        // Keeping the list is a help, not a task of the user's: a full disk
        // shows when the user saves.
    }
}

} // namespace quorvel
