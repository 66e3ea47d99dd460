#include "pages/Utf8Hint.h"

#include "pages/Charsets.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>

namespace quorvel {

bool looksLikeUtf8(QByteArrayView bytes, bool complete)
{
    if (std::all_of(bytes.begin(), bytes.end(), [](char byte) { return uchar(byte) < 0x80; }))
        return false;
    // Qt's decoder refuses overlong forms, surrogates and values past U+10FFFF;
    // a sequence cut at the end stays in its state until the end is told.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    if (!complete) {
        // At most three bytes of a started character may be cut off.
        qsizetype end = bytes.size();
        for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
            const uchar byte = uchar(bytes[bytes.size() - back]);
            if ((byte & 0xC0) == 0x80)
                continue; // a continuation byte: look further back
            if (byte >= 0xC0) {
                const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
                if (length > back)
                    end = bytes.size() - back;
            }
            break;
        }
        bytes = bytes.first(end);
    }
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

QString utf8Note(const QString& name)
{
    return QStringLiteral("%1 looks like UTF-8; --charset utf-8 reads it so").arg(name);
}

QString utf8NoteForFile(const QString& path, int charset)
{
    const Charset* set = findCharset(charset);
    if (set && set->kind != Charset::Kind::EightBit)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray start = file.read(kUtf8HintBytes);
    return looksLikeUtf8(start, file.atEnd()) ? utf8Note(path) : QString();
}

} // namespace quorvel
