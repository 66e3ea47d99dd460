// Feeds arbitrary bytes to the settings file parser: lookups and edits on the
// document (whose index must answer as a fresh parse of its text does), then
// a load, a save and a second load of a real config.dat, which must give the
// loaded values back.
#include "core/Error.h"
#include "settings/IniDocument.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

const char* const kSections[] = { "Gernal", "Text", "New", "" };
const char* const kKeys[] = { "ShowPreview", "Color", "" };

void expectSameLookups(const quorvel::IniDocument& document)
{
    const quorvel::IniDocument fresh(document.bytes());
    for (const char* section : kSections) {
        for (const char* key : kKeys) {
            const QString s = QString::fromLatin1(section);
            const QString k = QString::fromLatin1(key);
            if (document.value(s, k) != fresh.value(s, k))
                std::abort();
        }
    }
}

// The folder of the file round trip: on tmpfs where there is one, so that the
// save's flushes cost little.
const QTemporaryDir& workFolder()
{
    static const QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
            ? QStringLiteral("/dev/shm/fuzz_settings-XXXXXX")
            : QDir::tempPath() + QStringLiteral("/fuzz_settings-XXXXXX"));
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvel;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    IniDocument document(bytes);
    expectSameLookups(document);
    // Edits: a replacement, a key added to a section, a new section; each
    // reads back as written, and the index stays in step.
    const QString value = QString::fromLatin1(bytes.left(16)).remove(u'\n').remove(u'\r');
    for (const char* section : { "Text", "Font", "New" }) {
        if (!document.setValue(QString::fromLatin1(section), QStringLiteral("Color"), value))
            std::abort();
        if (document.value(QString::fromLatin1(section), QStringLiteral("Color")) != value)
            std::abort();
    }
    expectSameLookups(document);

    const QString path = workFolder().filePath(settingsFileName());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    Settings loaded;
    loadSettings(path, loaded);
    try {
        saveSettings(path, loaded);
    } catch (const Error&) {
        return 0; // refused (UTF-16); the file is left as it was
    }
    Settings reloaded;
    loadSettings(path, reloaded);
    if (!(reloaded == loaded))
        std::abort();
    return 0;
}
