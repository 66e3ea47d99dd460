#include "pages/CodePage.h"

#include <cstring>
#include <iconv.h>
#include <mutex>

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

// One byte through iconv, flushed on its own so that converters which combine
// a base letter with a following accent (1255, 1258) give the byte's own
// character. Returns false where the code page defines no single character.
bool convertByte(iconv_t converter, unsigned char byte, char16_t& result)
{
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char in[1] = { char(byte) };
    char16_t out[4] = {};
    char* inPtr = in;
    size_t inLeft = 1;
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
