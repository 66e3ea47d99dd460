// A process killed at any moment of a save leaves a settings file that is
// whole: either the one before or the one being written.
#include "core/Error.h"
#include "settings/Settings.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace quorvel;
using quorvel::test::readBytes;
using quorvel::test::TempDir;

namespace {

std::vector<Settings> savedVariants()
{
    std::vector<Settings> variants(4);
    for (int i = 0; i < int(variants.size()); ++i) {
        Settings& s = variants[std::size_t(i)];
        s.showPreview = i % 2 == 1;
        s.textBackground = 0x010101 * i;
        s.textHeight = 100 + 50 * i;
        s.addFileName = i % 2 == 0;
        s.font.name = QStringLiteral("Face %1").arg(QString(i * 7, u'x'));
        s.font.pointSize = 8 + i;
        s.font.style = i;
        s.compression = 1 + 2 * i;
        s.pictureDir = QStringLiteral("/pictures/%1/").arg(QString(i * 100, u'p'));
        s.textDir = QString::fromUtf8("/texte/ä%1").arg(i);
        s.outputDir = i == 3 ? QString() : QStringLiteral("D:\\out%1\\").arg(i);
    }
    return variants;
}

QStringList temporariesIn(const QString& folder)
{
    return QDir(folder).entryList({ QStringLiteral("config.dat.tmp-*") }, QDir::Files | QDir::Hidden);
}

[[noreturn]] void saveForever(const QString& path, const std::vector<Settings>& variants)
{
    try {
        for (std::size_t i = 1;; ++i)
            saveSettings(path, variants[i % variants.size()]);
    } catch (...) {
        ::_exit(3);
    }
}

} // namespace

TEST(SettingsCrash, KilledSavesNeverLeaveATornFile)
{
    const std::vector<Settings> variants = savedVariants();
    TempDir dir;
    const QString path = dir.file(settingsFileName());

    std::vector<QByteArray> expectedFiles;
    for (const Settings& values : variants) {
        TempDir fresh;
        saveSettings(fresh.file(settingsFileName()), values);
        expectedFiles.push_back(readBytes(fresh.file(settingsFileName())));
    }
    saveSettings(path, variants[0]);

    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> delayMicroseconds(0, 4000);
    int roundsWithLeftover = 0;
    for (int round = 0; round < 150; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            saveForever(path, variants);
        ::usleep(useconds_t(delayMicroseconds(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended on its own, status " << status;

        const QByteArray file = readBytes(path);
        const auto match = std::find(expectedFiles.begin(), expectedFiles.end(), file);
        ASSERT_NE(match, expectedFiles.end()) << "round " << round << ", torn file:\n" << file.data();
        Settings loaded;
        loadSettings(path, loaded);
        EXPECT_EQ(loaded, variants[std::size_t(match - expectedFiles.begin())]);
        if (!temporariesIn(dir.path()).isEmpty())
            ++roundsWithLeftover;
    }
    RecordProperty("roundsWithLeftover", roundsWithLeftover);

    saveSettings(path, variants[2]);
    EXPECT_EQ(readBytes(path), expectedFiles[2]);
    EXPECT_EQ(temporariesIn(dir.path()), QStringList {});
}
