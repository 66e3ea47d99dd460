#include "pages/Utf8Hint.h"

#include "pages/Charsets.h"
#include "pages/CodePage.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

namespace quorvel {

namespace {

constexpr qsizetype kCheckBlockBytes = 1024 * 1024;

bool allAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return uchar(byte) < 0x80; });
}

// How many bytes at the end of `bytes` start a character that is cut off
// there (at most three); 0 when the last character is whole.
qsizetype cutCharacterBytes(QByteArrayView bytes)
{
    for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const uchar byte = uchar(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back
        if (byte >= 0xC0) {
            const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            if (length > back)
                return back;
        }
        break;
    }
    return 0;
}

bool validUtf8(QByteArrayView bytes)
{
    // Qt's decoder refuses overlong forms, surrogates and values past U+10FFFF.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

// Checks UTF-8 block by block: a character cut at a block's end waits for the next.
class Utf8Check {
public:
    // False as soon as the bytes so far are no valid UTF-8.
    bool add(QByteArrayView block)
    {
        QByteArray bytes = carry_ + block.toByteArray();
        const qsizetype cut = cutCharacterBytes(bytes);
        carry_ = bytes.last(cut);
        bytes.chop(cut);
        beyondAscii_ = beyondAscii_ || !allAscii(bytes);
        return validUtf8(bytes);
    }
    // Whether all bytes were valid UTF-8 with a character beyond ASCII.
    bool finish() const { return carry_.isEmpty() && beyondAscii_; }

private:
    QByteArray carry_;
    bool beyondAscii_ = false;
};

} // namespace

bool looksLikeUtf8(QByteArrayView bytes, bool complete)
{
    if (allAscii(bytes))
        return false;
    if (!complete)
        bytes = bytes.first(bytes.size() - cutCharacterBytes(bytes));
    return validUtf8(bytes);
}

bool startsWithUtf8Bom(QByteArrayView bytes)
{
    return bytes.startsWith(QByteArrayView("\xEF\xBB\xBF"));
}

bool isUtf8TextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    Utf8Check check;
    for (bool first = true;; first = false) {
        const QByteArray block = file.read(kCheckBlockBytes);
        if (first && startsWithUtf8Bom(block))
            return true;
        // The text ends at its first NUL, as the decoder reads it.
        const qsizetype nul = block.indexOf('\0');
        if (!check.add(nul < 0 ? QByteArrayView(block) : QByteArrayView(block).first(nul)))
            return false;
        if (nul >= 0 || block.size() < kCheckBlockBytes)
            break;
    }
    return check.finish();
}

bool isUtf8Text(QByteArrayView bytes)
{
    if (startsWithUtf8Bom(bytes))
        return true;
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        bytes = bytes.first(nul);
    return looksLikeUtf8(bytes);
}

bool detectsUtf8(const TextPageOptions& options)
{
    return !options.charsetChosen && options.font.charset == kDefaultCharset;
}

TextPageOptions textFileOptions(const QString& path, const TextPageOptions& options)
{
    TextPageOptions result = options;
    if (detectsUtf8(options) && isUtf8TextFile(path))
        result.font.charset = kUtf8Charset;
    result.charsetChosen = true;
    return result;
}

QString utf8Note(const QString& name)
{
    return QStringLiteral("%1 looks like UTF-8; --charset utf-8 reads it so").arg(name);
}

QString readAsUtf8Note(const QString& name)
{
    return QCoreApplication::translate("Utf8Hint", "%1 wird als UTF-8 gelesen").arg(name);
}

QString textFileNote(const QString& path, const TextPageOptions& asked, const TextPageOptions& read)
{
    if (read.font.charset != asked.font.charset)
        return readAsUtf8Note(path);
    const Charset* set = findCharset(read.font.charset);
    if (set && set->kind != Charset::Kind::EightBit)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray start = file.read(kUtf8HintBytes);
    return looksLikeUtf8(start, file.atEnd()) ? utf8Note(path) : QString();
}

} // namespace quorvel
