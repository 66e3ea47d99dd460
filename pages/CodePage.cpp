#include "pages/CodePage.h"

#include "pages/Charsets.h"
#include "pages/TextLines.h"

#include <QStringDecoder>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <mutex>
#include <vector>

namespace quorvel {

namespace {

constexpr const char* kLatin1 = "ISO-8859-1";

CodePageTable latin1Table()
{
    CodePageTable table {};
    for (int byte = 0; byte < 256; ++byte)
        table[byte] = char16_t(byte);
    return table;
}

// A byte sequence through iconv, flushed on its own so that converters which
// combine a base letter with a following accent (1255, 1258) give the
// sequence's own character. Returns false unless the code page reads all of
// `in` as exactly one UTF-16 code unit.
bool convertOne(iconv_t converter, const char* in, size_t inSize, char16_t& result)
{
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char16_t out[4] = {};
    char* inPtr = const_cast<char*>(in);
    size_t inLeft = inSize;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0)
        return false;
    if (iconv(converter, nullptr, nullptr, &outPtr, &outLeft) == size_t(-1))
        return false;
    if (sizeof out - outLeft != sizeof(char16_t))
        return false;
    result = out[0];
    return true;
}

bool convertByte(iconv_t converter, unsigned char byte, char16_t& result)
{
    const char in[1] = { char(byte) };
    return convertOne(converter, in, 1, result);
}

CodePageTable buildTable(const char* codePage)
{
    CodePageTable table = latin1Table();
    if (std::strcmp(codePage, kLatin1) == 0)
        return table;
    iconv_t converter = iconv_open("UTF-16LE", codePage);
    if (converter == iconv_t(-1))
        return table;
    for (int byte = 0; byte < 256; ++byte) {
        char16_t character;
        if (convertByte(converter, static_cast<unsigned char>(byte), character))
            table[byte] = character;
    }
    iconv_close(converter);
    return table;
}

constexpr const char* kDefaultCodePage = "CP1252";

// Slots of the table caches: the index of the set in the character-set
// table, the last one for the default code page.
constexpr int kSlotCount = 64;

int codePageSlot(int charset)
{
    const std::span<const Charset> sets = charsets();
    for (int i = 0; i < int(sets.size()); ++i) {
        if (sets[i].number == charset && sets[i].kind == Charset::Kind::EightBit)
            return i;
    }
    return kSlotCount - 1;
}

const char* slotName(int slot)
{
    return slot < int(charsets().size()) ? charsets()[slot].codePage : kDefaultCodePage;
}

} // namespace

const char* codePageName(int charset)
{
    return slotName(codePageSlot(charset));
}

const CodePageTable& codePageTable(int charset)
{
    static CodePageTable tables[kSlotCount];
    static std::once_flag built[kSlotCount];
    const int slot = codePageSlot(charset);
    std::call_once(built[slot], [slot] { tables[slot] = buildTable(slotName(slot)); });
    return tables[slot];
}

namespace {

// A double-byte code page: a byte that is a character on its own, or a lead
// byte whose pairs with the following byte are looked up in `pairs`.
struct DoubleByteTable {
    CodePageTable single {}; // U+FFFD for lead bytes and bytes of no character
    std::array<bool, 256> lead {};
    std::vector<char16_t> pairs = std::vector<char16_t>(256 * 256); // lead << 8 | trail; 0: no character
};

int doubleByteSlot(int charset)
{
    const std::span<const Charset> sets = charsets();
    for (int i = 0; i < int(sets.size()); ++i) {
        if (sets[i].number == charset && sets[i].kind == Charset::Kind::DoubleByte)
            return i;
    }
    return -1;
}

bool isSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// Asks iconv once for every byte and every pair (NUL never trails: it ends
// the text), so that decoding is a lookup without shared converter state.
std::unique_ptr<DoubleByteTable> buildDoubleByteTable(const char* codePage)
{
    auto table = std::make_unique<DoubleByteTable>();
    table->single.fill(QChar::ReplacementCharacter);
    iconv_t converter = iconv_open("UTF-16LE", codePage);
    if (converter == iconv_t(-1)) {
        for (int byte = 0; byte < 0x80; ++byte)
            table->single[byte] = char16_t(byte);
        return table;
    }
    for (int byte = 0; byte < 256; ++byte) {
        char16_t character;
        if (convertByte(converter, static_cast<unsigned char>(byte), character) && !isSurrogate(character)) {
            table->single[byte] = character;
            continue;
        }
        for (int trail = 1; trail < 256; ++trail) {
            const char pair[2] = { char(byte), char(trail) };
            if (convertOne(converter, pair, 2, character) && character != 0 && !isSurrogate(character)) {
                table->pairs[byte << 8 | trail] = character;
                table->lead[byte] = true;
            }
        }
    }
    iconv_close(converter);
    return table;
}

const DoubleByteTable& doubleByteTable(int slot)
{
    static std::unique_ptr<DoubleByteTable> tables[kSlotCount];
    static std::once_flag built[kSlotCount];
    std::call_once(built[slot], [slot] { tables[slot] = buildDoubleByteTable(charsets()[slot].codePage); });
    return *tables[slot];
}

// Decodes the pairs and single bytes of `bytes`; returns how many bytes it
// took. Unless `last`, a lead byte at the very end is left for the next block.
qsizetype decodeDoubleByte(QByteArrayView bytes, const DoubleByteTable& table, bool last, QString& text)
{
    const qsizetype start = text.size();
    text.resize(start + bytes.size());
    char16_t* out = reinterpret_cast<char16_t*>(text.data()) + start;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype length = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const unsigned char byte = in[i];
        if (table.lead[byte]) {
            if (i + 1 < bytes.size()) {
                if (const char16_t character = table.pairs[byte << 8 | in[i + 1]]) {
                    out[length++] = character;
                    i += 2;
                    continue;
                }
            } else if (!last) {
                break;
            }
        }
        out[length++] = table.single[byte];
        ++i;
    }
    text.truncate(start + length);
    return i;
}

bool isUtf8Continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Where the UTF-8 in `bytes` may be cut so that no sequence is parted: before
// the last byte that starts a sequence of several bytes, when it lies among
// the last four bytes (a sequence is at most four long); else the end. The
// decoder never lets a sequence take in a byte that starts another, so the
// two sides decode as they would together.
qsizetype utf8Cut(QByteArrayView bytes)
{
    for (qsizetype i = bytes.size() - 1; i >= 0 && i >= bytes.size() - 4; --i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80)
            return bytes.size();
        if (!isUtf8Continuation(char(byte)))
            return i;
    }
    return bytes.size();
}

} // namespace

const char* doubleByteCodePageName(int charset)
{
    const int slot = doubleByteSlot(charset);
    return slot < 0 ? nullptr : charsets()[slot].codePage;
}

QString decodeText(QByteArrayView bytes, int charset)
{
    return TextDecoder(charset).decode(bytes, true);
}

TextDecoder::TextDecoder(int charset)
    : charset_(charset)
{
    if (charset == kUtf8Charset)
        return; // UTF-8 or UTF-16: the first bytes tell
    doubleByteSlot_ = doubleByteSlot(charset);
    mode_ = doubleByteSlot_ >= 0 ? Mode::DoubleByte : Mode::Table;
}

QString TextDecoder::decode(QByteArrayView block, bool last)
{
    if (ended_)
        return {};
    QByteArray joined;
    QByteArrayView bytes = block;
    if (!carry_.isEmpty()) {
        joined = carry_ + block.toByteArray();
        carry_.clear();
        bytes = joined;
    }
    if (mode_ == Mode::Unknown) {
        // A byte-order mark is at most three bytes.
        if (bytes.size() < 3 && !last && !bytes.contains('\0')) {
            carry_ = bytes.toByteArray();
            return {};
        }
        if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
            mode_ = bytes.startsWith("\xFF\xFE") ? Mode::Utf16LE : Mode::Utf16BE;
            bytes = bytes.sliced(2);
        } else {
            mode_ = Mode::Utf8;
            if (bytes.startsWith("\xEF\xBB\xBF"))
                bytes = bytes.sliced(3);
        }
    }
    if (mode_ == Mode::Utf16LE || mode_ == Mode::Utf16BE)
        return decodeUtf16(bytes, last);

    // Up to the first NUL byte, the end of the text.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0) {
        bytes = bytes.first(nul);
        last = true;
    }
    ended_ = last;
    switch (mode_) {
    case Mode::Table:
        return decodeCodePage(bytes, codePageTable(charset_));
    case Mode::DoubleByte: {
        QString text;
        const qsizetype used = decodeDoubleByte(bytes, doubleByteTable(doubleByteSlot_), last, text);
        carry_ = bytes.sliced(used).toByteArray();
        return text;
    }
    default: {
        const qsizetype cut = last ? bytes.size() : utf8Cut(bytes);
        carry_ = bytes.sliced(cut).toByteArray();
        QByteArrayView chunk = bytes.first(cut);
        if (chunk.isEmpty())
            return {};
        // QString::fromUtf8 skips a byte-order mark at the start of what it
        // is given; the whole text gives it only the text's start.
        QString text;
        if (utf8Begun_) {
            for (; chunk.startsWith("\xEF\xBB\xBF"); chunk = chunk.sliced(3))
                text += QChar(0xFEFF);
        }
        utf8Begun_ = true;
        return text + QString::fromUtf8(chunk);
    }
    }
}

// UTF-16 up to the first NUL character. A surrogate without its partner and
// an odd last byte become U+FFFD. Unless `last`, an odd byte and a high
// surrogate at the end wait for the next block.
QString TextDecoder::decodeUtf16(QByteArrayView bytes, bool last)
{
    qsizetype cut = bytes.size();
    if (!last) {
        cut -= cut % 2;
        if (cut >= 2) {
            const auto* unit = reinterpret_cast<const unsigned char*>(bytes.data()) + cut - 2;
            const char16_t value
                = mode_ == Mode::Utf16LE ? char16_t(unit[0] | unit[1] << 8) : char16_t(unit[0] << 8 | unit[1]);
            if (QChar::isHighSurrogate(value))
                cut -= 2;
        }
        carry_ = bytes.sliced(cut).toByteArray();
    }
    QStringDecoder decoder(mode_ == Mode::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
        QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes.first(cut - cut % 2));
    if (cut % 2)
        text += QChar::ReplacementCharacter; // as the decoder ends an odd run of bytes
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) {
        text.truncate(nul);
        carry_.clear();
        last = true;
    }
    ended_ = last;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

QString decodeCodePage(QByteArrayView bytes, const CodePageTable& table)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = table[in[i]];
    return text;
}

} // namespace quorvel
