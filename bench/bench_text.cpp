// Text-page throughput against its floor, and peak memory against file size.
// Run by hand (see bench/README.md):
//   bench_text [--reps N] [--threads N]   time against floor, then memory
//   bench_text --profile KB                one build of KB KiB of text, encoded on this thread
//   bench_text --memory MB                 one build of MB MB; prints the peak RSS
//   bench_text --line MB                   one build of a single line of MB MB; seconds, pages, peak RSS
//   bench_text --marks MB                  the same for a line of MB MB of combining marks (UTF-8)
//
// The floor is zlib's compress2 at the same level of the very rows the pages
// hold (inflated back from the pages written), spread over two threads: what
// deflate alone costs on this machine. Builds and floors alternate, so a load
// that comes and goes hits both alike; the medians count.
#include "pages/CodePage.h"
#include "pages/TextPages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sys/resource.h>
#include <thread>
#include <vector>
#include <zlib.h>

using namespace quorvel;

namespace {

constexpr int kLevel = 6;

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

// The process's peak resident memory (VmHWM; unlike getrusage it starts
// afresh at exec, so a child does not inherit its parent's peak).
long peakRssKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString writeSource(const QTemporaryDir& dir, const char* name, const QByteArray& text)
{
    const QString source = dir.filePath(QString::fromLatin1(name) + ".txt");
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(source));
    return source;
}

// Renders `source` into a fresh folder `work`; returns seconds and sets pages.
double build(const QString& source, const QString& work, int threads, int& pages, int charset = kDefaultCharset)
{
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    TextPageOptions options;
    options.font.name = QStringLiteral("DejaVu Sans");
    options.font.charset = charset;
    int pageNo = 0;
    QElapsedTimer timer;
    timer.start();
    TextPageWork how;
    how.threads = threads;
    Text2Pictures(source, work, pageNo, options, kLevel, {}, {}, how);
    const double seconds = timer.nsecsElapsed() / 1e9;
    pages = pageNo;
    return seconds;
}

// The filtered rows of every page in `work`: its IDAT data inflated.
std::vector<QByteArray> pageRows(const QString& work)
{
    std::vector<QByteArray> rows;
    for (const QString& name : QDir(work).entryList(QDir::Files, QDir::Name)) {
        QFile file(work + '/' + name);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(name));
        const QByteArray png = file.readAll();
        QByteArray stream;
        qsizetype at = 8;
        int height = 0;
        while (at + 12 <= png.size()) {
            const auto* p = reinterpret_cast<const uchar*>(png.constData() + at);
            const qsizetype length = qsizetype(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
            const QByteArray type = png.mid(at + 4, 4);
            if (type == "IHDR")
                height = p[12] << 24 | p[13] << 16 | p[14] << 8 | p[15];
            if (type == "IDAT")
                stream += png.mid(at + 8, length);
            at += 12 + length;
        }
        QByteArray raw((1 + 480 * 3) * height, Qt::Uninitialized);
        uLongf size = uLongf(raw.size());
        if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(stream.constData()),
                uLong(stream.size()))
                != Z_OK
            || size != uLongf(raw.size()))
            qFatal("cannot inflate %s", qPrintable(name));
        rows.push_back(raw);
    }
    return rows;
}

// compress2 of every page's rows at kLevel on `threads` threads; seconds.
double floorSeconds(const std::vector<QByteArray>& rows, int threads)
{
    std::atomic<std::size_t> next { 0 };
    const auto work = [&] {
        std::vector<Bytef> out;
        for (std::size_t i; (i = next++) < rows.size();) {
            uLongf size = compressBound(uLong(rows[i].size()));
            out.resize(size);
            compress2(
                out.data(), &size, reinterpret_cast<const Bytef*>(rows[i].constData()), uLong(rows[i].size()), kLevel);
        }
    };
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(work);
    for (std::thread& thread : pool)
        thread.join();
    return timer.nsecsElapsed() / 1e9;
}

void timeAgainstFloor(const char* name, const QByteArray& text, const QTemporaryDir& dir, int reps, int threads)
{
    const QString source = writeSource(dir, name, text);
    const QString work = dir.filePath(QString::fromLatin1(name));
    std::vector<double> builds, oneThread, floors;
    int pages = 0;
    std::vector<QByteArray> rows;
    for (int r = 0; r < reps; ++r) {
        builds.push_back(build(source, work, threads, pages));
        if (rows.empty())
            rows = pageRows(work);
        floors.push_back(floorSeconds(rows, 2));
        oneThread.push_back(build(source, work, 1, pages));
    }
    const double b = median(builds), f = median(floors), o = median(oneThread);
    std::printf("%-11s %8lld bytes %5d pages | build %6.3f s  1-thread encoder %6.3f s  floor %6.3f s"
                " | build/floor %.2f  1-thread/floor %.2f\n",
        name, static_cast<long long>(text.size()), pages, b, o, f, b / f, o / f);
}

// Peak resident memory of one build of `megabytes` MB of text, in a fresh process.
long childPeak(int megabytes)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--memory"), QString::number(megabytes) });
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        qFatal("memory run failed: %s", child.readAllStandardError().constData());
    return child.readAllStandardOutput().trimmed().toLong();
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
    const QStringList args = app.arguments();
    int reps = 3;
    int threads = 0;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const int value = args[i + 1].toInt();
        if (args[i] == "--memory" || args[i] == "--profile") {
            const QString source
                = writeSource(dir, "text", generatedText(qsizetype(value) << (args[i] == "--memory" ? 20 : 10), true));
            int pages = 0;
            const double seconds = build(source, dir.filePath("work"), args[i] == "--profile" ? 1 : 0, pages);
            if (args[i] == "--memory")
                std::printf("%ld\n", peakRssKilobytes());
            else
                std::printf("%d pages in %.3f s\n", pages, seconds);
            return 0;
        }
        if (args[i] == "--line" || args[i] == "--marks") {
            const qsizetype size = qsizetype(value) << 20;
            QByteArray text;
            if (args[i] == "--line") {
                text = generatedText(size, false);
            } else {
                text = "a";
                while (text.size() < size)
                    text += "\xCC\x81"; // U+0301 COMBINING ACUTE ACCENT
            }
            const QString source = writeSource(dir, "line", text);
            text = QByteArray();
            int pages = 0;
            const double seconds
                = build(source, dir.filePath("work"), 0, pages, args[i] == "--marks" ? kUtf8Charset : kDefaultCharset);
            std::printf("%s %d MB: %d pages in %.3f s, peak RSS %ld KiB\n", qPrintable(args[i]), value, pages, seconds,
                peakRssKilobytes());
            return 0;
        }
        if (args[i] == "--reps")
            reps = std::max(1, value);
        else if (args[i] == "--threads")
            threads = value;
    }
    std::printf("level %d, %d repetitions, medians; encoder threads %s\n", kLevel, reps,
        threads > 0 ? qPrintable(QString::number(threads)) : "one per core");
    timeAgainstFloor("1MB-text", generatedText(1 << 20, true), dir, reps, threads);
    timeAgainstFloor("100KB-line", generatedText(100 * 1024, false), dir, reps, threads);
    const long one = childPeak(1), ten = childPeak(10);
    std::printf("peak RSS: 1 MB text %ld KiB, 10 MB text %ld KiB (10 MB / 1 MB = %.3f)\n", one, ten, double(ten) / one);
    return 0;
}
