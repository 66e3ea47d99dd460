/*
 * Turns the command line into a CliOptions value and later lays that value over the saved
 * settings. One option table feeds the parser, the help, the completion words and the storing of
 * values, so these cannot drift apart. parseCliArguments first stores the values in the order
 * given, each through its table entry, and then checks whether the options fit together. Options
 * that override a setting are kept as optionals, so that applyCliOverrides can tell "not given"
 * from a value that happens to be zero or false.
 */
#include "cli/CliOptions.h"

#include "cli/BatchMode.h"
#include "core/CommandLine.h"
#include "document/GameCode.h"
#include "pages/Charsets.h"
#include "pages/PageProduction.h"
#include "project/Project.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QHash>
#include <algorithm>

namespace quorvel {

namespace {

// The whole text must be a decimal number that fits an int: "12x", "0x10" and an empty text give
// nullopt, while "010" is ten because the base is fixed.
std::optional<int> parseInt(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Joins the words into one set of flags: "bold,italic" sets both bits. "regular" and "none" add
// nothing and clear nothing, so "regular,bold" is still bold. One unknown word makes the whole
// list invalid.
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

} // namespace

// Reads "#RRGGBB" and swaps the order of the bytes, because a ColorRef holds red in its lowest
// byte. "#FF8000" is read as 0xFF8000: red FF moves down to the low byte, green 80 stays in the
// middle and blue 00 moves up, which gives 0x0080FF. A short form such as "#F80" is refused by the
// length check.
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

// A value for an integer option; nullopt when it is none.
bool takeInt(std::optional<int>& target, const QString& value)
{
    // The target is overwritten even on failure, so a bad value leaves it empty and not at an
    // earlier value. Callers may read the target only after this returned true.
    target = parseInt(value);
    return target.has_value();
}

bool takeColor(std::optional<ColorRef>& target, const QString& value)
{
    target = parseHexColor(value);
    return target.has_value();
}

// Both ends are included, so the completion offers the same values that the range check accepts.
QStringList numbers(int first, int last)
{
    QStringList words;
    for (int n = first; n <= last; ++n)
        words << QString::number(n);
    return words;
}

QStringList charsetWords()
{
    QStringList words;
    for (const Charset& charset : charsets())
        words << QString::fromLatin1(charset.name);
    return words;
}

// The reason a preparation value is bad, from its parser.
template <typename Parse> std::function<QString(const QString&)> explainedBy(Parse parse)
{
    // Runs the parser a second time only to collect its message. The parser must therefore accept
    // an error pointer as second argument. If it leaves the message empty, parseCliArguments falls
    // back to its general "bad value" text.
    return [parse](const QString& value) {
        QString error;
        parse(value, &error);
        return error;
    };
}

// Returns true, since setting a flag cannot fail; this lets a table entry set its flag and report
// success in one expression.
bool setFlag(bool& flag)
{
    flag = true;
    return true;
}

// A document tool; one per run.
bool takeTool(CliOptions& options, const char* tool, const QString& document)
{
    // A second tool overwrites the first here without complaint. parseCliArguments counts the tool
    // options afterwards and refuses more than one.
    options.tool = QLatin1String(tool);
    options.toolDocument = document;
    return true;
}

QStringList optionTexts(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list << QString::fromLatin1(text);
    return list;
}

} // namespace

const QList<CliOption>& cliOptionTable()
{
    using O = CliOptions;
    // Each row holds the name, the value name, the help, the completion words, the function that
    // stores the value and, for some, one that explains a bad value. An empty value name makes the
    // option a flag. The table is built once and lives until the program ends, so pointers to its
    // rows stay valid.
    static const QList<CliOption> table = {
        { QStringLiteral("pages-only"), QStringLiteral("DIR"),
            QStringLiteral("write the page files into DIR (created if missing; it must hold no files)"),
            { QStringLiteral("<dir>") },
            [](O& o, const QString& v) {
                o.pagesOnlyDir = v;
                return true;
            } },
        { QStringLiteral("game-code"), QStringLiteral("CODE"),
            QStringLiteral("build DOCUMENT.DAT for CODE: a prefix (%1) and five digits, e.g. SLUS00594")
                .arg(gameCodePrefixesText()),
            gameCodePrefixesText().split(QStringLiteral(", ")),
            [](O& o, const QString& v) {
                // The code is stored as typed; parseCliArguments checks it once all options are
                // known.
                o.gameCode = v;
                return true;
            } },
        { QStringLiteral("output"), QStringLiteral("PATH"),
            QStringLiteral("where the finished DOCUMENT.DAT goes (a file there is replaced; a folder gets "
                           "DOCUMENT.DAT inside it)"),
            { QStringLiteral("<file>") },
            [](O& o, const QString& v) {
                o.output = v;
                return true;
            } },
        { QStringLiteral("batch"), QStringLiteral("COLLECTION"),
            QStringLiteral("build every game folder of COLLECTION (named by its game code, e.g. \"SLUS-00594 Title\") "
                           "into OUT/CODE/DOCUMENT.DAT; games that are up to date are skipped"),
            { QStringLiteral("<dir>") },
            [](O& o, const QString& v) {
                o.batchDir = v;
                return true;
            } },
        { QStringLiteral("output-dir"), QStringLiteral("OUT"),
            QStringLiteral("where --batch puts each game's document and its record (created if missing)"),
            { QStringLiteral("<dir>") },
            [](O& o, const QString& v) {
                o.outputDir = v;
                return true;
            } },
        { QStringLiteral("jobs"), QStringLiteral("N"),
            QStringLiteral("games --batch builds side by side, 1 to 64 (default: half the cores)"), {},
            [](O& o, const QString& v) { return takeInt(o.jobs, v) && *o.jobs >= 1 && *o.jobs <= 64; } },
        { QStringLiteral("force"), QString(), QStringLiteral("--batch builds every game, also those up to date"), {},
            [](O& o, const QString&) {
                o.force = true;
                return true;
            } },
        { QStringLiteral("config"), QStringLiteral("FILE"),
            QStringLiteral("settings file to start from (default: the data folder's config.dat)"),
            { QStringLiteral("<file>") },
            [](O& o, const QString& v) {
                o.configPath = v;
                return true;
            } },
        { QStringLiteral("strict"), QString(),
            QStringLiteral("make nothing when any entry would be skipped (each is listed; exit status 1)"), {},
            [](O& o, const QString&) { return setFlag(o.strict); } },
        { QStringLiteral("compression"), QStringLiteral("N"),
            QStringLiteral("deflate level of the pages, %1 to %2")
                .arg(kCompressionRange.lowest)
                .arg(kCompressionRange.highest),
            numbers(kCompressionRange.lowest, kCompressionRange.highest),
            [](O& o, const QString& v) {
                // takeInt has to come first: it fills the optional that the range check then
                // reads, and && stops before that read when the text was no number. A level
                // outside the range is refused, unlike --text-height, which is clamped later.
                return takeInt(o.compression, v) && kCompressionRange.contains(*o.compression);
            } },
        { QStringLiteral("text-height"), QStringLiteral("N"),
            QStringLiteral("height of text pages in pixels, %1 to %2 (clamped)")
                .arg(kTextHeightRange.lowest)
                .arg(kTextHeightRange.highest),
            {}, [](O& o, const QString& v) { return takeInt(o.textHeight, v); } },
        { QStringLiteral("background"), QStringLiteral("#RRGGBB"), QStringLiteral("background colour of text pages"),
            {}, [](O& o, const QString& v) { return takeColor(o.background, v); } },
        { QStringLiteral("font-name"), QStringLiteral("NAME"), QStringLiteral("font of text pages"), {},
            [](O& o, const QString& v) {
                // An empty name is accepted here, but applyCliOverrides ignores it and keeps the
                // font of the settings.
                o.fontName = v;
                return true;
            } },
        { QStringLiteral("font-size"), QStringLiteral("POINTS"), QStringLiteral("font size in points"), {},
            [](O& o, const QString& v) { return takeInt(o.fontSize, v) && *o.fontSize > 0 && *o.fontSize <= 1000; } },
        { QStringLiteral("font-style"), QStringLiteral("LIST"),
            QStringLiteral("comma-separated: bold, italic, underline, strikeout (or regular)"),
            optionTexts({ "regular", "bold", "italic", "underline", "strikeout" }),
            [](O& o, const QString& v) { return (o.fontStyle = parseFontStyle(v)).has_value(); } },
        { QStringLiteral("font-color"), QStringLiteral("#RRGGBB"), QStringLiteral("text colour"), {},
            [](O& o, const QString& v) { return takeColor(o.fontColor, v); } },
        { QStringLiteral("charset"), QStringLiteral("N|NAME"),
            QStringLiteral("character set of the text files, a number or a name: %1").arg(charsetNamesText()),
            charsetWords(), [](O& o, const QString& v) { return (o.charset = parseCharset(v)).has_value(); } },
        { QStringLiteral("file-name"), QString(),
            QStringLiteral("put the file name at the top of text pages (default)"), {},
            [](O& o, const QString&) {
                // --file-name and --no-file-name write the same optional, so the later of the two
                // wins, and with neither given the saved setting stands.
                o.addFileName = true;
                return true;
            } },
        { QStringLiteral("no-file-name"), QString(), QStringLiteral("do not"), {},
            [](O& o, const QString&) {
                o.addFileName = false;
                return true;
            } },
        { QStringLiteral("rotate"), QStringLiteral("DEGREES"),
            QStringLiteral("turn each picture and PDF page named here 90, 180 or 270 degrees clockwise"),
            optionTexts({ "90", "180", "270" }),
            [](O& o, const QString& v) {
                const std::optional<int> degrees = parseRotation(v);
                // A bad value stores 0, but the false returned below makes the whole parse fail,
                // so the 0 does not pass for the user's choice.
                o.preparation.rotate = degrees.value_or(0);
                return degrees.has_value();
            },
            explainedBy(parseRotation) },
        { QStringLiteral("crop"), QStringLiteral("WxH+X+Y"),
            QStringLiteral("keep this rectangle of each picture, in pixels after --rotate (a picture it does not fit "
                           "is skipped)"),
            {}, [](O& o, const QString& v) { return (o.preparation.crop = parseCrop(v)).has_value(); },
            explainedBy(parseCrop) },
        { QStringLiteral("split"), QString(),
            QStringLiteral("cut each picture, a spread, into two pages at its gutter, left page first; "
                           "--split=rtl: right page first"),
            optionTexts({ "ltr", "rtl" }),
            [](O& o, const QString& v) {
                // For the parser --split is a flag, so this value does not come from it but from
                // the list that parseCliArguments gathered beforehand. A bare --split arrives here
                // as an empty text.
                const std::optional<PagePreparation::Split> split = parseSplit(v);
                o.preparation.split = split.value_or(PagePreparation::Split::None);
                return split.has_value();
            },
            explainedBy(parseSplit) },
        { QStringLiteral("deskew"), QString(), QStringLiteral("turn skewed text lines of each picture straight"), {},
            [](O& o, const QString&) { return setFlag(o.preparation.deskew); } },
        { QStringLiteral("trim"), QString(),
            QStringLiteral("cut the margins of each picture away, keeping a thin even one"), {},
            [](O& o, const QString&) { return setFlag(o.preparation.trim); } },
        { QStringLiteral("clean"), QString(),
            QStringLiteral("make the paper of each scan white and its ink black, taking specks and shadows away "
                           "(pictures on it keep their colours)"),
            {}, [](O& o, const QString&) { return setFlag(o.preparation.clean); } },
        { QStringLiteral("fit-width"), QString(),
            QStringLiteral("make each picture 480 wide and cut it into pages between its lines"), {},
            [](O& o, const QString&) { return setFlag(o.preparation.fitWidth); } },
        { QStringLiteral("prepare-scans"), QString(),
            QStringLiteral("prepare each picture as a scan: split where a gutter is found, straighten, trim, "
                           "clean up and fit to width where each picture needs it"),
            {}, [](O& o, const QString&) { return setFlag(o.preparation.scan); } },
        { QStringLiteral("list"), QStringLiteral("DOC"),
            QStringLiteral("show a document's game code, its page count and a line per page"),
            { QStringLiteral("<file>") }, [](O& o, const QString& v) { return takeTool(o, "list", v); } },
        { QStringLiteral("check"), QStringLiteral("DOC"),
            QStringLiteral("verify a whole document: its header, page table, pages and their checksums"),
            { QStringLiteral("<file>") }, [](O& o, const QString& v) { return takeTool(o, "check", v); } },
        { QStringLiteral("extract"), QStringLiteral("DOC"),
            QStringLiteral("write a document's pages as page files into the folder DIR: --extract DOC DIR"),
            { QStringLiteral("<file>") }, [](O& o, const QString& v) { return takeTool(o, "extract", v); } },
    };
    return table;
}

namespace {

// Returns a pointer into the static table, which the caller must not free, or null for a name
// without a row. parseCliArguments treats null as a failed option.
const CliOption* findCliOption(const QString& name)
{
    for (const CliOption& option : cliOptionTable()) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

// "a, b, c" of the extensions, as the help lists them.
QString listed(const QStringList& extensions)
{
    return extensions.join(QStringLiteral(", "));
}

// What the program turns into pages, from the tables that decide what an entry is.
QString entriesDescription()
{
    const EntryExtensions extensions = entryExtensions();
    QStringList pictures = extensions.pictures;
    // The description names PDF files separately, so listing "pdf" among the pictures would
    // mention them twice. Only this local copy is changed.
    pictures.removeAll(QStringLiteral("pdf"));
    return QStringLiteral(
        "Turns pictures (%1), PDF files (.pdf, every page), documents (.%2, every page),\n"
        "archives (%3: each picture, PDF, document and text file in them) and text files (.%4)\n"
        "into numbered PNG pages 480 pixels wide, in list order, and packs them into a game's document.\n"
        "A project (.%5) gives its entries; --batch builds a document for each game of a collection.\n"
        "Pictures can be turned, cropped, split, straightened, trimmed and fitted to the width.")
        .arg(listed(pictures), listed(extensions.documents), listed(extensions.archives), listed(extensions.texts),
            projectFileSuffix());
}

// Used both for parsing and for printing the help, so an option cannot be accepted by the one and
// missing from the other, except for the hidden one below.
void addCliOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(entriesDescription());
    addHelpAndVersionOptions(parser);
    // A row with an empty value name is registered as a flag, and the parser then reports an error
    // if a value is attached with "=".
    for (const CliOption& option : cliOptionTable())
        parser.addOption(QCommandLineOption(option.name, option.help, option.valueName));
    // Registered by hand and not in the table, so it appears neither in the help nor in its own
    // output. parseCliArguments has to handle it by name for the same reason.
    QCommandLineOption words(QStringLiteral("completion-words"));
    words.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(words);
    // This only documents the file arguments; the parser does not enforce them. Their number is
    // checked in parseCliArguments.
    parser.addPositionalArgument(QStringLiteral("FILE..."),
        QStringLiteral("pictures, PDF files, documents, archives, text files and projects (.quorvel), in page order; a "
                       "folder gives its own and those of its subfolders in name order"),
        QStringLiteral("FILE..."));
}

} // namespace

// Builds a text of lines that each start with a key: first "options" with every option name, then
// a line for each option that takes a value, with its suggestions, and last "files" with the
// extensions.
QString cliCompletionWords()
{
    QString text;
    // These two are not in the table, so they are added by hand.
    QStringList names = { QStringLiteral("--help"), QStringLiteral("--version") };
    for (const CliOption& option : cliOptionTable()) {
        names << QStringLiteral("--") + option.name;
        // A flag's suggestions have to be attached with "=", so --split also yields the names
        // "--split=ltr" and "--split=rtl". An option with a value gets a line of its own instead,
        // which ends after the name when there is nothing to suggest.
        if (option.valueName.isEmpty()) {
            for (const QString& word : option.completions)
                names << QStringLiteral("--%1=%2").arg(option.name, word);
        } else
            text += QStringLiteral("--%1 %2\n").arg(option.name, option.completions.join(QLatin1Char(' ')));
    }
    // The file names the completion offers: every entry's extension, and projects.
    const QStringList files = entryExtensions().all() << projectFileSuffix();
    return QStringLiteral("options %1\n").arg(names.join(QLatin1Char(' '))) + text
        + QStringLiteral("files %1\n").arg(files.join(QLatin1Char(' ')));
}

// The list of options comes from the table through a parser made just for this. The modes, the
// order of precedence and the exit statuses are written out by hand and must be kept in step with
// parseCliArguments and the exit codes.
QString cliUsage()
{
    QCommandLineParser parser;
    addCliOptions(parser);
    return commandLineHelp(parser,
        QStringLiteral("Usage:\n"
                       "  quorvel-cli [options] --pages-only DIR FILE...\n"
                       "  quorvel-cli [options] --game-code CODE --output PATH FILE...\n"
                       "  quorvel-cli [options] --batch COLLECTION --output-dir OUT [--jobs N] [--force]\n"
                       "  quorvel-cli --list DOC | --check DOC | --extract DOC DIR\n"
                       "  quorvel-cli --help | --version\n"
                       "\n"),
        QStringLiteral("\n"
                       "Modes: --pages-only writes the pages alone; --game-code with --output builds the document;\n"
                       "--batch with --output-dir builds one document per game folder, a line per game on stdout.\n"
                       "--list, --check and --extract look into a document made before.\n"
                       "A project (.quorvel) among the files gives its entries, with their preparation and pages,\n"
                       "and its choices: options given here override them, and they override the settings file.\n"
                       "Its game code serves when --game-code is not given.\n"
                       "Options not given take the values saved in the settings file.\n"
                       "Put -- before file names that begin with '-'. Names that are not UTF-8 are shown as \\xNN.\n"
                       "Pictures that cannot be loaded are skipped with a line 'skipped: PATH: MESSAGE' on stderr.\n"
                       "Exit status: 0 success, 1 the build failed, 2 bad usage, 3 made but entries were skipped,\n"
                       "130 or 143 stopped by SIGINT or SIGTERM. With --batch, 1 means a game failed.\n"));
}

QString cliVersion()
{
    return versionLine(QStringLiteral("quorvel-cli"));
}

// Expects the arguments without the program name. Failures are returned in the result's error
// text, and the options may then be only partly filled, so a caller has to look at the error
// first.
CliParseResult parseCliArguments(const QStringList& arguments)
{
    CliParseResult result;
    CliOptions& options = result.options;
    auto fail = [&](const QString& message) {
        result.error = message;
        return result;
    };
    // "--split=ltr" and "--split=rtl" become "--split" for the parser, which
    // takes no value after a flag; the values are taken in order below.
    QStringList given;
    QStringList splitValues;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Everything after "--" is a file name, so it is copied untouched, and a file called
        // "--split" is not taken for the option. The "--" itself is passed on because the parser
        // needs to see it too.
        if (argument == QLatin1String("--")) {
            given += arguments.mid(i);
            break;
        }
        // Only these exact forms are rewritten. Something like "--splitter" goes to the parser
        // unchanged and is reported there as unknown.
        if (argument == QLatin1String("--split") || argument.startsWith(QLatin1String("--split="))) {
            // sizeof counts the closing zero byte, so the offset is 9 - 1 = 8: "--split=rtl" gives
            // "rtl", and the seven characters of a bare "--split" give an empty text.
            splitValues << argument.mid(int(sizeof "--split=") - 1);
            given << QStringLiteral("--split");
        } else
            given << argument;
    }
    QCommandLineParser parser;
    addCliOptions(parser);
    // The parser skips the first entry, the program name.
    if (!parser.parse(QStringList { QStringLiteral("quorvel-cli") } + given))
        return fail(commandLineError(parser));
    options.files = parser.positionalArguments();

    // The options in the order given, so that a later one overrides an earlier one.
    QHash<QString, int> taken;
    // The parser lists a name once for each time it was given, so a repeated option comes round
    // again with its next value.
    for (const QString& name : parser.optionNames()) {
        if (name == QLatin1String("h") || name == QLatin1String("help")) {
            options.help = true;
            continue;
        }
        if (name == QLatin1String("v") || name == QLatin1String("version")) {
            options.version = true;
            continue;
        }
        if (name == QLatin1String("completion-words")) {
            options.completionWords = true;
            continue;
        }
        const CliOption* option = findCliOption(name);
        QString value;
        // The counter picks the value that belongs to this occurrence. With "--font-size 10
        // --font-size 12" the values are 10 and 12; the first round takes index 0 and stores 10,
        // the second takes index 1 and stores 12, which remains.
        if (option && !option->valueName.isEmpty())
            value = parser.values(name).value(taken[name]++);
        else if (name == QLatin1String("split"))
            value = splitValues.value(taken[name]++);
        const bool ok = option && option->apply(options, value);
        // One bad value ends the parse, even if a later occurrence of the option would have
        // replaced it. "--jobs 0" has no explanation of its own and gives "bad value for --jobs:
        // 0".
        if (!ok) {
            const QString reason = option && option->explain ? option->explain(value) : QString();
            return fail(reason.isEmpty() ? QStringLiteral("bad value for --%1: %2").arg(name, value) : reason);
        }
    }
    // These requests need no files or mode, so the checks on combinations are skipped. A bad value
    // elsewhere on the line has already failed above, even with --help.
    if (options.help || options.version || options.completionWords)
        return result;
    if (const QString batchError = batchUsageError(options); !batchError.isEmpty())
        return fail(batchError);
    // batchUsageError has already ruled out files and the other output options, and the checks
    // below would wrongly ask for them.
    if (options.batchDir)
        return result;
    const QStringList names = parser.optionNames();
    // Occurrences are counted, not kinds, so "--list A --list B" is refused just like --list
    // together with --check.
    const qsizetype tools = names.count(QStringLiteral("list")) + names.count(QStringLiteral("check"))
        + names.count(QStringLiteral("extract"));
    if (tools > 0) {
        if (tools > 1)
            return fail(QStringLiteral("give one of --list, --check and --extract"));
        if (options.pagesOnlyDir || options.gameCode || options.output)
            return fail(
                QStringLiteral("--%1 cannot be combined with --pages-only, --game-code or --output").arg(options.tool));
        // The document is the option's own value, so the folder is the one argument that remains.
        if (options.tool == QLatin1String("extract") && options.files.size() != 1)
            return fail(QStringLiteral("--extract DOC DIR takes one folder"));
        if (options.tool != QLatin1String("extract") && !options.files.isEmpty())
            return fail(QStringLiteral("--%1 DOC takes no further files").arg(options.tool));
        return result;
    }
    if (options.pagesOnlyDir && (options.gameCode || options.output))
        return fail(QStringLiteral("--pages-only cannot be combined with --game-code or --output"));
    // A project can name the game code; a name kept as bytes may be a project.
    const bool mayHoldProject = std::any_of(options.files.cbegin(), options.files.cend(),
        [](const QString& file) { return isProjectPath(file) || file.contains(QChar(0x7f)); });
    // Building a document needs --output in any case. The game code may be left out only if a
    // project among the files could supply it: "--output X" with a project passes, while with
    // pictures alone it fails here. A code from a project is not checked at this point.
    if (!options.pagesOnlyDir) {
        if (!options.output || (!options.gameCode && !mayHoldProject))
            return fail(QStringLiteral("give --pages-only DIR, or --game-code CODE and --output PATH"));
        if (options.gameCode && !isValidGameCode(*options.gameCode))
            return fail(QStringLiteral("bad game code %1: a known prefix and five digits, e.g. SLUS00594")
                            .arg(*options.gameCode));
    }
    // Checked last, so an empty command line gets the hint about the modes and not this message.
    if (options.files.isEmpty())
        return fail(QStringLiteral("no files given"));
    return result;
}

// Judges by the name alone, without looking at the disk. Only the part after the last dot counts,
// in upper or lower case.
bool isProjectPath(const QString& path)
{
    return QFileInfo(path).suffix().compare(projectFileSuffix(), Qt::CaseInsensitive) == 0;
}

// Works on its own copy and returns it, so the caller's settings change only if the result is
// assigned back. Only options that were given replace a value. The page preparation and --strict
// are not settings and are not applied here.
Settings applyCliOverrides(Settings settings, const CliOptions& options)
{
    if (options.compression)
        settings.compression = *options.compression;
    // An out-of-range height is moved to the nearest limit, as the help promises, since parsing
    // lets any integer through.
    if (options.textHeight)
        settings.textHeight = kTextHeightRange.clamp(*options.textHeight);
    if (options.background)
        settings.textBackground = *options.background;
    // Names longer than 31 characters are cut.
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
    // This tests whether either option was given, not its value, so --no-file-name can switch off
    // a saved true.
    if (options.addFileName)
        settings.addFileName = *options.addFileName;
    return settings;
}

} // namespace quorvel
