#include "pages/CodePage.h"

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

struct CodePageEntry {
    int charset;
    const char* name;
};

constexpr CodePageEntry kCodePages[] = {
    { 238, "CP1250" },
    { 204, "CP1251" },
    { 161, "CP1253" },
    { 162, "CP1254" },
    { 177, "CP1255" },
    { 178, "CP1256" },
    { 186, "CP1257" },
    { 163, "CP1258" },
    { 222, "CP874" },
    { 255, "CP437" },
    { 2, kLatin1 },
};
constexpr const char* kDefaultCodePage = "CP1252";

// Index into the table cache: one slot per entry of kCodePages, the last for
// the default code page.
int codePageSlot(int charset)
{
    for (int i = 0; i < int(std::size(kCodePages)); ++i) {
        if (kCodePages[i].charset == charset)
            return i;
    }
    return int(std::size(kCodePages));
}

const char* slotName(int slot)
{
    return slot < int(std::size(kCodePages)) ? kCodePages[slot].name : kDefaultCodePage;
}

constexpr int kSlotCount = int(std::size(kCodePages)) + 1;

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

struct DoubleByteEntry {
    int charset;
    const char* name;
};

constexpr DoubleByteEntry kDoubleByteCodePages[] = {
    { 128, "CP932" },
    { 129, "CP949" },
    { 134, "CP936" },
    { 136, "CP950" },
};

int doubleByteSlot(int charset)
{
    for (int i = 0; i < int(std::size(kDoubleByteCodePages)); ++i) {
        if (kDoubleByteCodePages[i].charset == charset)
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
    static std::unique_ptr<DoubleByteTable> tables[std::size(kDoubleByteCodePages)];
    static std::once_flag built[std::size(kDoubleByteCodePages)];
    std::call_once(built[slot], [slot] { tables[slot] = buildDoubleByteTable(kDoubleByteCodePages[slot].name); });
    return *tables[slot];
}

QString decodeDoubleByte(QByteArrayView bytes, const DoubleByteTable& table)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype length = 0;
    for (qsizetype i = 0; i < bytes.size();) {
        const unsigned char byte = in[i];
        if (table.lead[byte] && i + 1 < bytes.size()) {
            if (const char16_t character = table.pairs[byte << 8 | in[i + 1]]) {
                out[length++] = character;
                i += 2;
                continue;
            }
        }
        out[length++] = table.single[byte];
        ++i;
    }
    text.truncate(length);
    return text;
}

// UTF-16 after its byte-order mark, up to the first NUL character. A
// surrogate without its partner and an odd last byte become U+FFFD.
QString decodeUtf16(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

QString decodeUtf8Choice(QByteArrayView bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return decodeUtf16(bytes.sliced(2), QStringConverter::Utf16LE);
    if (bytes.startsWith("\xFE\xFF"))
        return decodeUtf16(bytes.sliced(2), QStringConverter::Utf16BE);
    QByteArrayView text = bytes.first(textLength(bytes));
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    return QString::fromUtf8(text);
}

} // namespace

const char* doubleByteCodePageName(int charset)
{
    const int slot = doubleByteSlot(charset);
    return slot < 0 ? nullptr : kDoubleByteCodePages[slot].name;
}

QString decodeText(QByteArrayView bytes, int charset)
{
    if (charset == kUtf8Charset)
        return decodeUtf8Choice(bytes);
    const QByteArrayView text = bytes.first(textLength(bytes));
    const int slot = doubleByteSlot(charset);
    if (slot >= 0)
        return decodeDoubleByte(text, doubleByteTable(slot));
    return decodeCodePage(text, codePageTable(charset));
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
