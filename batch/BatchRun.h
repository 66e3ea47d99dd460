// One batch build: every game of a collection into OUT/CODE/DOCUMENT.DAT,
// several games side by side, each through the one document build
// (makeDocument), with games that are up to date skipped.
#pragma once

#include "core/CancelCheck.h"
#include "core/PagePreparation.h"
#include "settings/Settings.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace quorvel {

struct BatchRequest {
    QString collection; // one folder per game
    QString outputDir; // OUT: OUT/CODE/DOCUMENT.DAT and the record
    QString dataDir; // the work folders and the packer's DOCUMENT.DAT
    QString packerDir;
    Settings settings; // the loaded settings; a game's project choices go on top
    // The command line's choices, put on top of a game's settings last.
    std::function<void(Settings&)> commandLineChoices;
    // The command line's preparation of every entry of a game without a
    // project, as a single build gives it to the files named on its command
    // line (a project's entries keep their own).
    PagePreparation preparation;
    bool charsetChosen = false; // the script was given: no UTF-8 reading by default
    // When set, a game with a skipped entry fails with this reason (given
    // the number skipped), and its old document stays.
    std::function<QString(int skipped)> refuseSkipped;
    int jobs = 0; // games at a time; 0: defaultBatchJobs()
    bool force = false; // build every game, up to date or not
    CancelCheck cancelled;
};

struct BatchGameResult {
    enum class Outcome { Built, UpToDate, Failed };
    QString code;
    Outcome outcome = Outcome::Failed;
    int pages = 0; // Built
    QString reason; // Failed
    QString document; // Built, UpToDate: OUT/CODE/DOCUMENT.DAT
    // Built, UpToDate: the entries the document lacks because they were
    // skipped, relative to the game's folder (the record keeps them).
    QStringList skipped;
};

// Each hook may be empty; they are called one at a time, from the games'
// threads.
struct BatchHooks {
    std::function<void(const BatchGameResult&)> gameDone;
    // A folder left out, a skipped entry ("CODE: skipped: ..."), a damaged
    // record, a work folder that stayed.
    std::function<void(const QString& message)> warning;
};

struct BatchSummary {
    int built = 0;
    int upToDate = 0;
    int failed = 0;
    int leftOut = 0; // folders without a code, duplicates
    int withSkipped = 0; // built or up-to-date games whose document lacks a skipped entry
};

// Games at a time when --jobs is not given: half the cores, at least one.
// Each game's pages are made on pageThreadsPerGame threads, so the games'
// page stages together use every core once; the packer stage of one game
// (serialised by the data folder's lock) runs beside another's page stage.
int defaultBatchJobs();
int pageThreadsPerGame(int jobs);

// Runs the batch. A failed game stops no other and leaves its old document;
// after each built game the record is saved. Throws Error when the
// collection cannot be read, OUT cannot be made or lies inside the
// collection, Cancelled when cancelled (games finished stay, with their
// record; no document is left half-written).
BatchSummary runBatch(const BatchRequest& request, const BatchHooks& hooks = {});

} // namespace quorvel
