// Finds a key written twice in one JSON object. QJsonDocument keeps only the
// last of them without a word, so a project that names "rotate" twice would
// lose one silently; this scan lets the reader refuse it instead. It is
// hand-written because Qt's parser offers no hook for it, and it only walks
// text that QJsonDocument has already accepted as valid JSON.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace quorvel {

struct DuplicateJsonKey {
    QString key;
    int line = 1; // of its second appearance, from 1
};

// The first key that appears twice within one object of `json` (valid JSON).
std::optional<DuplicateJsonKey> findDuplicateJsonKey(const QByteArray& json);

} // namespace quorvel
