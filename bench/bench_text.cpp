// Text-page throughput: renders a generated 1 MB text file and a single
// 100 KB line without line end into a temporary folder, and reports pages,
// time, pages per second and peak memory. Run by hand:
//   QT_QPA_PLATFORM=offscreen bench/bench_text
#include "pages/TextPages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

using namespace quorvel;

namespace {

QByteArray generatedText(qsizetype size, bool lineEnds)
{
    static const char* const words[] = { "lorem", "ipsum", "dolor", "sit", "amet,", "consectetur", "adipiscing",
        "elit.", "Sed", "do", "eiusmod", "tempor", "AVATAR", "\xA7", "\xE9t\xE9" };
    QRandomGenerator random(7);
    QByteArray text;
    text.reserve(size + 32);
    int lineLength = 0;
    while (text.size() < size) {
        text += words[random.bounded(int(std::size(words)))];
        text += ' ';
        lineLength += 6;
        if (lineEnds && lineLength > int(random.bounded(20, 160))) {
            text += "\r\n";
            lineLength = 0;
        }
    }
    text.truncate(size);
    return text;
}

long peakRssKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void run(const char* name, const QByteArray& text, const QTemporaryDir& dir)
{
    const QString source = dir.filePath(QString::fromLatin1(name) + ".txt");
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(source));
    file.close();
    const QString work = dir.filePath(QString::fromLatin1(name));
    QDir().mkpath(work);

    constexpr int kLevel = 6;
    TextPageOptions options;
    options.font.name = QStringLiteral("DejaVu Sans");
    int pageNo = 0;
    QElapsedTimer timer;
    timer.start();
    Text2Pictures(source, work, pageNo, options, kLevel);
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("%-12s %8lld bytes  %5d pages  %7.3f s  %8.1f pages/s  peak RSS %ld KiB\n", name,
        static_cast<long long>(text.size()), pageNo, seconds, pageNo / seconds, peakRssKilobytes());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        qFatal("no temporary folder");
    run("1MB-text", generatedText(1 << 20, true), dir);
    run("100KB-line", generatedText(100 * 1024, false), dir);
    return 0;
}
