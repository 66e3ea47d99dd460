#include "project/JsonDuplicateKeys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QSet>

namespace quorvel {

namespace {

struct Level {
    bool object = false;
    bool expectKey = false;
    QSet<QString> keys;
};

// A string token (the bytes between its quotes) as text: escapes are left to
// Qt's parser, so "\u0061" and "a" are one key.
QString decodedString(const QByteArray& token)
{
    if (!token.contains('\\'))
        return QString::fromUtf8(token);
    const QJsonDocument wrapped = QJsonDocument::fromJson("[\"" + token + "\"]");
    return wrapped.array().at(0).toString();
}

} // namespace

std::optional<DuplicateJsonKey> findDuplicateJsonKey(const QByteArray& json)
{
    QList<Level> levels;
    int line = 1;
    const qsizetype size = json.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = json.at(i);
        switch (c) {
        case '\n':
            ++line;
            break;
        case '{':
            levels.append(Level { true, true, {} });
            break;
        case '[':
            levels.append(Level { false, false, {} });
            break;
        case '}':
        case ']':
            if (!levels.isEmpty())
                levels.removeLast();
            break;
        case ',':
            if (!levels.isEmpty() && levels.last().object)
                levels.last().expectKey = true;
            break;
        case '"': {
            const qsizetype start = i + 1;
            qsizetype end = start;
            while (end < size && json.at(end) != '"')
                end += json.at(end) == '\\' ? 2 : 1;
            i = end; // valid JSON: strings hold no raw line break
            if (levels.isEmpty() || !levels.last().object || !levels.last().expectKey)
                break;
            Level& level = levels.last();
            level.expectKey = false;
            const QString key = decodedString(json.mid(start, end - start));
            if (level.keys.contains(key))
                return DuplicateJsonKey { key, line };
            level.keys.insert(key);
            break;
        }
        default:
            break;
        }
    }
    return std::nullopt;
}

} // namespace quorvel
