/*
 * Keeps what a batch remembers of each game between runs, as JSON, and computes the two values
 * that show whether a game changed. Loading goes through parse, which turns bad input into an
 * empty record or drops single games, while saving writes the output of format. The fingerprint
 * hashes the version, the project form and a stamp for each input file. The same stamp function
 * serves for a delivered document, so both kinds of file are compared by size and modification
 * time, not by content.
 */
#include "batch/BatchRecord.h"

#include "batch/GameInputs.h"
#include "core/Error.h"
#include "core/FileIO.h"
#include "core/Version.h"
#include "document/GameCode.h"
#include "project/Project.h"
#include "settings/Settings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <sys/stat.h>

namespace quorvel {

namespace {

constexpr int kRecordFormat = 1;
// A record of thousands of games stays far below this.
constexpr std::int64_t kMaxRecordBytes = std::int64_t(16) << 20;

// Lower case only, as QByteArray::toHex writes it; empty text is refused.
bool isHex(const QString& text)
{
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return !text.isEmpty();
}

} // namespace

BatchRecord BatchRecord::parse(const QByteArray& bytes, QString* problem)
{
    // The empty record returned here looks like a valid one without games, so only the problem
    // text tells them apart.
    const auto fail = [&](const QString& why) {
        if (problem)
            *problem = why;
        return BatchRecord();
    };
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return fail(QStringLiteral("damaged"));
    const QJsonObject top = document.object();
    // A missing or non-numeric format becomes -1, which can't match, so it is refused like a
    // foreign number.
    if (top.value(QStringLiteral("format")).toInt(-1) != kRecordFormat)
        return fail(QStringLiteral("of another format"));
    const QJsonObject games = top.value(QStringLiteral("games")).toObject();
    BatchRecord record;
    for (auto it = games.begin(); it != games.end(); ++it) {
        const QJsonObject game = it.value().toObject();
        const QString inputs = game.value(QStringLiteral("inputs")).toString();
        const QString stamp = game.value(QStringLiteral("document")).toString();
        // A SHA-256 is 32 bytes, hence 64 hex digits. Values of the wrong JSON type arrive as
        // empty strings and fail here too.
        if (!isValidGameCode(it.key()) || inputs.size() != 64 || !isHex(inputs) || stamp.isEmpty())
            continue;
        QStringList skipped;
        for (const QJsonValue& name : game.value(QStringLiteral("skipped")).toArray()) {
            if (name.isString())
                skipped << name.toString();
        }
        record.games_.insert(it.key(), { inputs.toLatin1(), stamp.toUtf8(), skipped });
    }
    return record;
}

QByteArray BatchRecord::format() const
{
    QJsonObject games;
    for (auto it = games_.cbegin(); it != games_.cend(); ++it) {
        QJsonObject game { { QStringLiteral("inputs"), QString::fromLatin1(it->inputs) },
            { QStringLiteral("document"), QString::fromUtf8(it->document) } };
        // Left out when empty; parse reads the missing key as an empty list, so a record survives
        // the round trip unchanged.
        if (!it->skipped.isEmpty())
            game.insert(QStringLiteral("skipped"), QJsonArray::fromStringList(it->skipped));
        games.insert(it.key(), game);
    }
    const QJsonObject top { { QStringLiteral("format"), kRecordFormat }, { QStringLiteral("games"), games } };
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

std::optional<BatchRecordGame> BatchRecord::game(const QString& code) const
{
    const auto it = games_.constFind(code);
    return it == games_.cend() ? std::nullopt : std::optional<BatchRecordGame>(*it);
}

void BatchRecord::setGame(const QString& code, const BatchRecordGame& game)
{
    games_.insert(code, game);
}

BatchRecord loadBatchRecord(const QString& outputDir, QString* problem)
{
    const QString path = outputDir + QLatin1Char('/') + BatchRecord::fileName();
    // Checked before reading, so that a first run into a new folder reports no problem.
    if (!QFileInfo::exists(path))
        return {};
    try {
        QString why;
        BatchRecord record = BatchRecord::parse(readWholeFile(path, kMaxRecordBytes), &why);
        // An empty reason means the parse succeeded; the local string is needed because the path
        // is added to the message.
        if (!why.isEmpty() && problem)
            *problem = QStringLiteral("The record %1 is %2; every game is built again").arg(path, why);
        return record;
    } catch (const Error& error) {
        if (problem)
            *problem = QStringLiteral("%1; every game is built again").arg(error.message());
        return {};
    }
}

void saveBatchRecord(const QString& outputDir, const BatchRecord& record)
{
    writeFileAtomic(outputDir + QLatin1Char('/') + BatchRecord::fileName(), record.format());
}

QByteArray fileStamp(const QString& path)
{
    struct stat info { };
    // stat follows links, so a link is stamped with its target's size and time.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    // Example: 1500 bytes, modified 2 s and 5 ns after the epoch, give "1500 2000000005".
    const qint64 nanoseconds = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return QByteArray::number(qint64(info.st_size)) + ' ' + QByteArray::number(nanoseconds);
}

QByteArray inputsFingerprint(
    const GameInputs& inputs, const Settings& settings, const QString& folder, bool charsetChosen)
{
    // The project form holds the entries (preparation, page selection) and
    // every choice that shapes a page, written the same way on every run.
    Project shape;
    shape.entries = projectEntries(inputs.entries);
    takeProjectChoices(shape, settings);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(kVersion));
    hash.addData(QByteArrayView("\n", 1));
    hash.addData(formatProject(shape, folder));
    // Only a chosen script adds a line: fingerprints of earlier records stay valid.
    if (charsetChosen)
        hash.addData(QByteArrayView("charset chosen\n"));
    // The order of the files counts: the same files listed differently give another fingerprint.
    for (const QString& file : inputs.files) {
        hash.addData(QFile::encodeName(file));
        hash.addData(QByteArrayView("\t", 1));
        // A missing file adds an empty stamp instead of failing, so the fingerprint changes once
        // the file appears.
        hash.addData(fileStamp(file));
        hash.addData(QByteArrayView("\n", 1));
    }
    return hash.result().toHex();
}

} // namespace quorvel
