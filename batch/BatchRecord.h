// The up-to-date record of a batch's output folder (OUT/.quorvel-batch.json):
// for each game built, a fingerprint of what its document was made from
// (inputs, choices, Quorvel's version) and the stamp (size and modification
// time) of the document delivered, with the entries that were skipped then
// (records written before they were kept read as none skipped). A game whose
// fingerprint and document stamp still match is skipped.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel {

struct Settings;
struct GameInputs;

struct BatchRecordGame {
    QByteArray inputs; // inputsFingerprint
    QByteArray document; // fileStamp of the delivered document
    QStringList skipped; // the entries skipped when it was built, relative to the game's folder

    bool operator==(const BatchRecordGame&) const = default;
};

class BatchRecord {
public:
    static QString fileName() { return QStringLiteral(".quorvel-batch.json"); }

    // Reads a record's bytes. A damaged record, or one of a newer format,
    // reads as empty (every game is built again) with `problem` set; games
    // with bad values are left out one by one.
    static BatchRecord parse(const QByteArray& bytes, QString* problem = nullptr);
    QByteArray format() const;

    std::optional<BatchRecordGame> game(const QString& code) const;
    void setGame(const QString& code, const BatchRecordGame& game);
    QStringList codes() const { return games_.keys(); }

    bool operator==(const BatchRecord&) const = default;

private:
    QMap<QString, BatchRecordGame> games_;
};

// Reads OUT/.quorvel-batch.json; a missing one is empty, an unreadable or
// damaged one is empty with `problem` set.
BatchRecord loadBatchRecord(const QString& outputDir, QString* problem = nullptr);
// Replaces the record atomically. Throws Error when it cannot be written.
void saveBatchRecord(const QString& outputDir, const BatchRecord& record);

// "SIZE MTIME_NS" of a file, or empty when it is missing or no regular file.
QByteArray fileStamp(const QString& path);

// A SHA-256 (hex) over Quorvel's version, the game's entries with their
// preparation and page selection, the choices of `settings` that shape the
// pages, whether the script was chosen explicitly (`charsetChosen`, which
// decides how a UTF-8 text file is read), and the name, size and
// modification time of each input file.
QByteArray inputsFingerprint(
    const GameInputs& inputs, const Settings& settings, const QString& folder, bool charsetChosen = false);

} // namespace quorvel
