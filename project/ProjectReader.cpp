// Reading a project file: the bytes with a size cap, QJsonDocument's parse, a
// scan for duplicate keys, then a typed read of every key this version knows,
// each refusal naming the file, the entry and the key.
#include "core/DisplayText.h"
#include "core/Error.h"
#include "core/FileIO.h"
#include "project/JsonDuplicateKeys.h"
#include "project/Project.h"
#include "project/ProjectKeys.h"
#include "project/ProjectPaths.h"
#include "settings/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <climits>
#include <cmath>

namespace quorvel {

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr qsizetype kMaxFontNameLength = 31;
constexpr int kMaxFontSize = kMaxFontPixels; // either way: points or pixels

QString quoted(QLatin1StringView key)
{
    return u'"' + QString(key) + u'"';
}

// Refusals in one place: "<file>: <where>: <what>".
class Refusal {
public:
    explicit Refusal(const QString& shownName)
        : shownName_(shownName)
    {
    }

    [[noreturn]] void fail(const QString& where, const QString& what) const
    {
        const QString file = displayPath(shownName_);
        throw Error(where.isEmpty() ? u"%1: %2"_s.arg(file, what) : u"%1: %2: %3"_s.arg(file, where, what));
    }

private:
    QString shownName_;
};

// Typed reads of one object's values, naming the object (`where`) in refusals.
class ValueReader {
public:
    ValueReader(const Refusal& refusal, QString where)
        : refusal_(refusal)
        , where_(std::move(where))
    {
    }

    [[noreturn]] void fail(const QString& what) const { refusal_.fail(where_, what); }

    // A whole number within [lowest, highest]; `range` words it for the message.
    int wholeNumber(
        const QJsonValue& value, QLatin1StringView key, qint64 lowest, qint64 highest, const QString& range) const
    {
        const double number = value.toDouble();
        if (!value.isDouble() || !std::isfinite(number) || number != std::floor(number) || number < double(lowest)
            || number > double(highest))
            fail(u"%1 must be %2"_s.arg(quoted(key), range));
        return int(number);
    }

    bool flag(const QJsonValue& value, QLatin1StringView key) const
    {
        if (!value.isBool())
            fail(u"%1 must be true or false"_s.arg(quoted(key)));
        return value.toBool();
    }

    // A colour: "#RRGGBB" for a plain one, or the colour number as config.dat
    // stores it (negative for a system colour).
    ColorRef color(const QJsonValue& value, QLatin1StringView key) const
    {
        const QString text = value.toString();
        if (value.isString() && text.size() == 7 && text.startsWith(u'#')) {
            uint rgb = 0;
            bool hex = true;
            for (QChar c : QStringView(text).mid(1)) {
                const int digit = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
                hex = hex && digit >= 0;
                rgb = rgb << 4 | uint(digit < 0 ? 0 : digit);
            }
            if (hex) // 0x00BBGGRR
                return ColorRef(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
        }
        const double number = value.toDouble();
        if (value.isDouble() && std::isfinite(number) && number == std::floor(number) && number >= INT_MIN
            && number <= INT_MAX)
            return ColorRef(number);
        fail(u"%1 must be a colour such as \"#FF8000\" or a whole colour number"_s.arg(quoted(key)));
    }

private:
    const Refusal& refusal_;
    QString where_;
};

// The path of an entry as the system's bytes, before it is resolved.
QByteArray storedPathOf(QJsonObject& object, const ValueReader& reader)
{
    const QJsonValue pathValue = object.take(projectkey::path);
    const QJsonValue bytesValue = object.take(projectkey::pathBytes);
    QByteArray bytes;
    if (!bytesValue.isUndefined()) {
        // "path" beside "pathBytes" is a readable copy and is not read.
        QByteArray::FromBase64Result decoded;
        if (bytesValue.isString())
            decoded = QByteArray::fromBase64Encoding(
                bytesValue.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!bytesValue.isString() || !decoded)
            reader.fail(u"%1 must be base64 text"_s.arg(quoted(projectkey::pathBytes)));
        bytes = decoded.decoded;
        if (bytes.isEmpty())
            reader.fail(u"%1 is empty"_s.arg(quoted(projectkey::pathBytes)));
        if (bytes.contains('\0'))
            reader.fail(u"%1 holds a NUL byte"_s.arg(quoted(projectkey::pathBytes)));
        return bytes;
    }
    if (pathValue.isUndefined())
        reader.fail(u"%1 is missing"_s.arg(quoted(projectkey::path)));
    if (!pathValue.isString())
        reader.fail(u"%1 must be a text"_s.arg(quoted(projectkey::path)));
    const QString text = pathValue.toString();
    if (text.isEmpty())
        reader.fail(u"%1 is empty"_s.arg(quoted(projectkey::path)));
    if (text.contains(QChar(0)))
        reader.fail(u"%1 holds a NUL character"_s.arg(quoted(projectkey::path)));
    if (!text.isValidUtf16())
        reader.fail(u"%1 is no valid Unicode (a name that is not UTF-8 is written as %2)"_s.arg(
            quoted(projectkey::path), quoted(projectkey::pathBytes)));
    return QFile::encodeName(text);
}

PagePreparation preparationOf(QJsonObject& object, const ValueReader& reader)
{
    PagePreparation preparation;
    if (const QJsonValue value = object.take(projectkey::rotate); !value.isUndefined()) {
        const double degrees = value.toDouble();
        if (!value.isDouble() || (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270))
            reader.fail(u"%1 must be 0, 90, 180 or 270"_s.arg(quoted(projectkey::rotate)));
        preparation.rotate = int(degrees);
    }
    if (const QJsonValue value = object.take(projectkey::crop); !value.isUndefined()) {
        const QJsonArray parts = value.toArray();
        const QString shape = u"a list of four whole numbers [x, y, width, height], x and y from 0, width and "
                              u"height from 1"_s;
        if (!value.isArray() || parts.size() != 4)
            reader.fail(u"%1 must be %2"_s.arg(quoted(projectkey::crop), shape));
        int numbers[4] = {};
        for (int i = 0; i < 4; ++i)
            numbers[i] = reader.wholeNumber(parts.at(i), projectkey::crop, i < 2 ? 0 : 1, INT_MAX, shape);
        // QRect sums x and width (y and height) in int for its far edges.
        if (qint64(numbers[0]) + numbers[2] > INT_MAX || qint64(numbers[1]) + numbers[3] > INT_MAX)
            reader.fail(u"%1 reaches past the largest picture"_s.arg(quoted(projectkey::crop)));
        preparation.crop = QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
    }
    if (const QJsonValue value = object.take(projectkey::split); !value.isUndefined()) {
        if (value.toString() == projectkey::leftFirst)
            preparation.split = PagePreparation::Split::LeftFirst;
        else if (value.toString() == projectkey::rightFirst)
            preparation.split = PagePreparation::Split::RightFirst;
        else
            reader.fail(u"%1 must be %2 or %3"_s.arg(
                quoted(projectkey::split), quoted(projectkey::leftFirst), quoted(projectkey::rightFirst)));
    }
    if (const QJsonValue value = object.take(projectkey::deskew); !value.isUndefined())
        preparation.deskew = reader.flag(value, projectkey::deskew);
    if (const QJsonValue value = object.take(projectkey::trim); !value.isUndefined())
        preparation.trim = reader.flag(value, projectkey::trim);
    if (const QJsonValue value = object.take(projectkey::clean); !value.isUndefined())
        preparation.clean = reader.flag(value, projectkey::clean);
    if (const QJsonValue value = object.take(projectkey::fitWidth); !value.isUndefined())
        preparation.fitWidth = reader.flag(value, projectkey::fitWidth);
    if (const QJsonValue value = object.take(projectkey::prepare); !value.isUndefined()) {
        if (value.toString() != projectkey::asScan)
            reader.fail(u"%1 must be %2"_s.arg(quoted(projectkey::prepare), quoted(projectkey::asScan)));
        preparation.scan = true;
    }
    return preparation;
}

PageSelection pagesOf(QJsonObject& object, const ValueReader& reader)
{
    const QJsonValue value = object.take(projectkey::pages);
    if (value.isUndefined())
        return {};
    if (!value.isString())
        reader.fail(u"%1 must be a text such as \"1-3,7\""_s.arg(quoted(projectkey::pages)));
    QString reason;
    const std::optional<PageSelection> pages = PageSelection::parse(value.toString(), &reason);
    if (!pages)
        reader.fail(u"%1 must be a page list such as \"1-3,7\": %2"_s.arg(quoted(projectkey::pages), reason));
    return *pages;
}

ProjectEntry entryOf(const QJsonValue& value, int number, const QByteArray& folder, const Refusal& refusal)
{
    const ValueReader reader(refusal, u"entry %1"_s.arg(number));
    if (!value.isObject())
        reader.fail(u"must be an object with a %1"_s.arg(quoted(projectkey::path)));
    QJsonObject object = value.toObject();
    const QByteArray resolved = resolvedEntryPath(storedPathOf(object, reader), folder);
    ProjectEntry entry;
    if (isUtf8(resolved)) {
        entry.entry.path = QFile::decodeName(resolved);
    } else {
        entry.entry.path = displayBytes(resolved);
        entry.nativePath = resolved;
    }
    entry.entry.preparation = preparationOf(object, reader);
    entry.entry.pages = pagesOf(object, reader);
    entry.unknown = object;
    return entry;
}

ProjectTextLook textLookOf(const QJsonValue& value, const Refusal& refusal)
{
    ProjectTextLook look;
    if (value.isUndefined())
        return look;
    const ValueReader reader(refusal, QString(projectkey::text));
    if (!value.isObject())
        reader.fail(u"must be an object"_s);
    QJsonObject object = value.toObject();
    if (const QJsonValue v = object.take(projectkey::font); !v.isUndefined()) {
        const QString name = v.toString();
        if (!v.isString() || name.trimmed().isEmpty() || name.size() > kMaxFontNameLength || name.contains(QChar(0)))
            reader.fail(u"%1 must be a font name of 1 to %2 characters"_s.arg(quoted(projectkey::font))
                            .arg(kMaxFontNameLength));
        look.font = name;
    }
    if (const QJsonValue v = object.take(projectkey::size); !v.isUndefined()) {
        const QString range
            = u"a whole number from -%1 to %1 other than 0 (points; negative: pixels)"_s.arg(kMaxFontSize);
        look.size = reader.wholeNumber(v, projectkey::size, -kMaxFontSize, kMaxFontSize, range);
        if (*look.size == 0)
            reader.fail(u"%1 must be %2"_s.arg(quoted(projectkey::size), range));
    }
    if (const QJsonValue v = object.take(projectkey::style); !v.isUndefined()) {
        QStringList words;
        for (QLatin1StringView word : projectkey::styleWords)
            words << u'"' + QString(word) + u'"';
        const QString shape = u"a list of the words %1"_s.arg(words.join(u", "_s));
        if (!v.isArray())
            reader.fail(u"%1 must be %2"_s.arg(quoted(projectkey::style), shape));
        int style = 0;
        for (const QJsonValue& word : v.toArray()) {
            int bit = 0;
            for (int i = 0; i < 4; ++i) {
                if (word.isString() && word.toString() == projectkey::styleWords[i])
                    bit = 1 << i;
            }
            if (bit == 0)
                reader.fail(u"%1 must be %2"_s.arg(quoted(projectkey::style), shape));
            style |= bit;
        }
        look.style = style;
    }
    if (const QJsonValue v = object.take(projectkey::color); !v.isUndefined())
        look.color = reader.color(v, projectkey::color);
    if (const QJsonValue v = object.take(projectkey::charset); !v.isUndefined())
        look.charset = reader.wholeNumber(v, projectkey::charset, 0, 255, u"a whole number from 0 to 255"_s);
    if (const QJsonValue v = object.take(projectkey::background); !v.isUndefined())
        look.background = reader.color(v, projectkey::background);
    if (const QJsonValue v = object.take(projectkey::height); !v.isUndefined())
        look.height = reader.wholeNumber(v, projectkey::height, kTextHeightRange.lowest, kTextHeightRange.highest,
            u"a whole number from %1 to %2"_s.arg(kTextHeightRange.lowest).arg(kTextHeightRange.highest));
    if (const QJsonValue v = object.take(projectkey::fileNameHeading); !v.isUndefined())
        look.fileNameHeading = reader.flag(v, projectkey::fileNameHeading);
    look.unknown = object;
    return look;
}

bool isGameCodeText(const QString& code)
{
    if (code.isEmpty() || code.size() > 9)
        return false;
    for (QChar c : code) {
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

int lineAt(const QByteArray& bytes, qsizetype offset)
{
    return int(bytes.left(offset).count('\n')) + 1;
}

} // namespace

Project parseProject(const QByteArray& bytes, const QString& folder, const QString& shownName)
{
    const Refusal refusal(shownName);
    const ValueReader top(refusal, QString());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        refusal.fail(u"line %1"_s.arg(lineAt(bytes, parseError.offset)),
            u"not a valid project file (damaged JSON: %1)"_s.arg(parseError.errorString()));
    if (!document.isObject())
        top.fail(u"not a Quorvel project (the file holds no JSON object)"_s);
    QJsonObject object = document.object();

    // The version first: a newer file may hold anything.
    if (const QJsonValue value = object.take(projectkey::version); !value.isUndefined()) {
        const double version = value.toDouble();
        if (!value.isDouble() || !std::isfinite(version) || version != std::floor(version) || version < 1)
            top.fail(u"%1 must be a whole number from 1"_s.arg(quoted(projectkey::version)));
        if (version > kProjectFormatVersion)
            top.fail(u"written by a newer Quorvel (project format version %1); this one reads version %2"_s
                         .arg(QString::number(version, 'g', QLocale::FloatingPointShortest))
                         .arg(kProjectFormatVersion));
    }
    if (const std::optional<DuplicateJsonKey> duplicate = findDuplicateJsonKey(bytes))
        refusal.fail(u"line %1"_s.arg(duplicate->line),
            u"the key \"%1\" appears twice in one object"_s.arg(displayText(duplicate->key)));

    Project project;
    const QJsonValue entries = object.take(projectkey::entries);
    if (entries.isUndefined())
        top.fail(u"no %1 list: not a Quorvel project"_s.arg(quoted(projectkey::entries)));
    if (!entries.isArray())
        top.fail(u"%1 must be a list"_s.arg(quoted(projectkey::entries)));
    const QByteArray folderBytes = QFile::encodeName(folder);
    const QJsonArray list = entries.toArray();
    project.entries.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i)
        project.entries.append(entryOf(list.at(i), int(i + 1), folderBytes, refusal));

    if (const QJsonValue value = object.take(projectkey::gameCode); !value.isUndefined()) {
        if (!value.isString() || !isGameCodeText(value.toString()))
            top.fail(u"%1 must be up to nine capital letters and digits, such as \"SLUS00594\""_s.arg(
                quoted(projectkey::gameCode)));
        project.gameCode = value.toString();
    }
    if (const QJsonValue value = object.take(projectkey::compression); !value.isUndefined())
        project.compression
            = top.wholeNumber(value, projectkey::compression, kCompressionRange.lowest, kCompressionRange.highest,
                u"a whole number from %1 to %2"_s.arg(kCompressionRange.lowest).arg(kCompressionRange.highest));
    project.text = textLookOf(object.take(projectkey::text), refusal);
    project.unknown = object;
    return project;
}

Project readProject(const QString& path)
{
    const QByteArray bytes = readWholeFile(path, kMaxProjectFileBytes);
    return parseProject(bytes, QFileInfo(path).absolutePath(), path);
}

} // namespace quorvel
