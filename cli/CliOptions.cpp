#include "cli/CliOptions.h"

#include "core/CommandLine.h"
#include "document/DocumentBuild.h"
#include "pages/CodePage.h"

#include <QCommandLineParser>
#include <QHash>

namespace quorvel {

namespace {

std::optional<int> parseInt(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<int> parseFontStyle(const QString& text)
{
    int style = 0;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString word = part.trimmed().toLower();
        if (word == QLatin1String("bold"))
            style |= kFontBold;
        else if (word == QLatin1String("italic"))
            style |= kFontItalic;
        else if (word == QLatin1String("underline"))
            style |= kFontUnderline;
        else if (word == QLatin1String("strikeout"))
            style |= kFontStrikeOut;
        else if (word != QLatin1String("regular") && word != QLatin1String("none"))
            return std::nullopt;
    }
    return style;
}

struct CharsetName {
    const char* name;
    int charset;
};

// Names for --charset besides the numbers; case is ignored.
constexpr CharsetName kCharsetNames[] = {
    { "utf-8", kUtf8Charset },
    { "utf8", kUtf8Charset },
    { "western", 0 },
    { "ansi", 0 },
    { "default", 1 },
    { "symbol", 2 },
    { "shift-jis", 128 },
    { "shift_jis", 128 },
    { "sjis", 128 },
    { "cp932", 128 },
    { "hangul", 129 },
    { "cp949", 129 },
    { "gb2312", 134 },
    { "cp936", 134 },
    { "big5", 136 },
    { "cp950", 136 },
    { "greek", 161 },
    { "turkish", 162 },
    { "vietnamese", 163 },
    { "hebrew", 177 },
    { "arabic", 178 },
    { "baltic", 186 },
    { "cyrillic", 204 },
    { "thai", 222 },
    { "central-european", 238 },
    { "oem", 255 },
};

// A character-set number 0..255 or one of kCharsetNames.
std::optional<int> parseCharset(const QString& text)
{
    if (const std::optional<int> number = parseInt(text))
        return *number >= 0 && *number <= 255 ? number : std::nullopt;
    for (const CharsetName& entry : kCharsetNames) {
        if (text.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.charset;
    }
    return std::nullopt;
}

} // namespace

std::optional<ColorRef> parseHexColor(const QString& text)
{
    if (text.size() != 7 || text[0] != QLatin1Char('#'))
        return std::nullopt;
    bool ok = false;
    const uint rgb = text.mid(1).toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return ColorRef(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

namespace {

// The options with a value, in the order of the help text.
struct ValueOption {
    const char* name;
    const char* valueName;
    const char* description;
};

constexpr ValueOption kValueOptions[] = {
    { "pages-only", "DIR", "write the page files into DIR (created if missing; it must hold no files)" },
    { "game-code", "CODE",
        "build DOCUMENT.DAT for CODE: a prefix (SCUS, SLUS, SLES, SCES, SCED, SLPS, SLPM, SCPS, SLED, SIPS, ESPM) "
        "and five digits, e.g. SLUS00594" },
    { "output", "PATH", "where the finished DOCUMENT.DAT goes (a file there is replaced)" },
    { "config", "FILE", "settings file to start from (default: the data folder's config.dat)" },
    { "compression", "N", "deflate level of the pages, 1 to 9" },
    { "text-height", "N", "height of text pages in pixels, 100 to 480 (clamped)" },
    { "background", "#RRGGBB", "background colour of text pages" },
    { "font-name", "NAME", "font of text pages" },
    { "font-size", "POINTS", "font size in points" },
    { "font-style", "LIST", "comma-separated: bold, italic, underline, strikeout (or regular)" },
    { "font-color", "#RRGGBB", "text colour" },
    { "charset", "N|NAME",
        "character set of the text files, a number or a name: utf-8 (253), shift-jis (128), hangul (129), "
        "gb2312 (134), big5 (136), western (0), default (1), symbol (2), central-european (238), cyrillic (204), "
        "greek (161), turkish (162), hebrew (177), arabic (178), baltic (186), vietnamese (163), thai (222), "
        "oem (255)" },
};

void addCliOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Turns pictures (wmf, emf, ico, bmp, png, jpeg, jpg, ani, gif, tif, tiff, webp), PDF files\n"
                       "(every page), documents (.dat, every page) and text files (.txt) into numbered PNG\n"
                       "pages 480 pixels wide, in list order."));
    addHelpAndVersionOptions(parser);
    for (const ValueOption& option : kValueOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(option.name), QString::fromLatin1(option.description),
            QString::fromLatin1(option.valueName)));
    parser.addOption(QCommandLineOption(
        QStringLiteral("file-name"), QStringLiteral("put the file name at the top of text pages (default)")));
    parser.addOption(QCommandLineOption(QStringLiteral("no-file-name"), QStringLiteral("do not")));
    parser.addPositionalArgument(QStringLiteral("FILE..."),
        QStringLiteral(
            "pictures, PDF files, documents and text files, in page order; a folder gives its own in name order"),
        QStringLiteral("FILE..."));
}

} // namespace

QString cliUsage()
{
    QCommandLineParser parser;
    addCliOptions(parser);
    return commandLineHelp(parser,
        QStringLiteral("Usage:\n"
                       "  quorvel-cli [options] --pages-only DIR FILE...\n"
                       "  quorvel-cli [options] --game-code CODE --output PATH FILE...\n"
                       "  quorvel-cli --help | --version\n"
                       "\n"),
        QStringLiteral("\n"
                       "Modes: --pages-only writes the pages alone; --game-code with --output builds the document.\n"
                       "Options not given take the values saved in the settings file.\n"
                       "Put -- before file names that begin with '-'. Names that are not UTF-8 are shown as \\xNN.\n"
                       "Pictures that cannot be loaded are skipped with a line 'skipped: PATH: MESSAGE' on stderr.\n"
                       "Exit status: 0 success, 1 the build failed, 2 bad usage.\n"));
}

QString cliVersion()
{
    return versionLine(QStringLiteral("quorvel-cli"));
}

CliParseResult parseCliArguments(const QStringList& arguments)
{
    CliParseResult result;
    CliOptions& options = result.options;
    auto fail = [&](const QString& message) {
        result.error = message;
        return result;
    };
    QCommandLineParser parser;
    addCliOptions(parser);
    // The parser skips the first entry, the program name.
    if (!parser.parse(QStringList { QStringLiteral("quorvel-cli") } + arguments))
        return fail(commandLineError(parser));
    options.files = parser.positionalArguments();

    // The options in the order given, so that a later one overrides an earlier one.
    QHash<QString, int> taken;
    for (const QString& name : parser.optionNames()) {
        if (name == QLatin1String("h") || name == QLatin1String("help")) {
            options.help = true;
            continue;
        }
        if (name == QLatin1String("v") || name == QLatin1String("version")) {
            options.version = true;
            continue;
        }
        if (name == QLatin1String("file-name") || name == QLatin1String("no-file-name")) {
            options.addFileName = name == QLatin1String("file-name");
            continue;
        }
        const QString value = parser.values(name).value(taken[name]++);
        auto integer = [&](std::optional<int>& target) {
            target = parseInt(value);
            return target.has_value();
        };
        auto color = [&](std::optional<ColorRef>& target) {
            target = parseHexColor(value);
            return target.has_value();
        };
        bool ok = true;
        if (name == QLatin1String("pages-only"))
            options.pagesOnlyDir = value;
        else if (name == QLatin1String("game-code"))
            options.gameCode = value;
        else if (name == QLatin1String("output"))
            options.output = value;
        else if (name == QLatin1String("config"))
            options.configPath = value;
        else if (name == QLatin1String("compression"))
            ok = integer(options.compression) && kCompressionRange.contains(*options.compression);
        else if (name == QLatin1String("text-height"))
            ok = integer(options.textHeight);
        else if (name == QLatin1String("background"))
            ok = color(options.background);
        else if (name == QLatin1String("font-name"))
            options.fontName = value;
        else if (name == QLatin1String("font-size"))
            ok = integer(options.fontSize) && *options.fontSize > 0 && *options.fontSize <= 1000;
        else if (name == QLatin1String("font-style"))
            ok = (options.fontStyle = parseFontStyle(value)).has_value();
        else if (name == QLatin1String("font-color"))
            ok = color(options.fontColor);
        else if (name == QLatin1String("charset"))
            ok = (options.charset = parseCharset(value)).has_value();
        if (!ok)
            return fail(QStringLiteral("bad value for --%1: %2").arg(name, value));
    }
    if (options.help || options.version)
        return result;
    if (options.pagesOnlyDir && (options.gameCode || options.output))
        return fail(QStringLiteral("--pages-only cannot be combined with --game-code or --output"));
    if (!options.pagesOnlyDir) {
        if (!options.gameCode || !options.output)
            return fail(QStringLiteral("give --pages-only DIR, or --game-code CODE and --output PATH"));
        if (!isValidGameCode(*options.gameCode))
            return fail(QStringLiteral("bad game code %1: a known prefix and five digits, e.g. SLUS00594")
                            .arg(*options.gameCode));
    }
    if (options.files.isEmpty())
        return fail(QStringLiteral("no files given"));
    return result;
}

Settings applyCliOverrides(Settings settings, const CliOptions& options)
{
    if (options.compression)
        settings.compression = *options.compression;
    if (options.textHeight)
        settings.textHeight = kTextHeightRange.clamp(*options.textHeight);
    if (options.background)
        settings.textBackground = *options.background;
    if (options.fontName && !options.fontName->isEmpty())
        settings.font.name = options.fontName->left(31);
    if (options.fontSize)
        settings.font.pointSize = *options.fontSize;
    if (options.fontStyle)
        settings.font.style = *options.fontStyle;
    if (options.fontColor)
        settings.font.color = *options.fontColor;
    if (options.charset)
        settings.font.charset = *options.charset;
    if (options.addFileName)
        settings.addFileName = *options.addFileName;
    return settings;
}

} // namespace quorvel
