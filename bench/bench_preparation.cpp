// Times page preparation against the plain build of the same pictures, and
// measures the peak memory of a prepared 48-megapixel scan.
// Usage: bench_preparation [--runs N] [--count N] [--size WxH] [--keep DIR]
//   Writes `count` (6) 12-megapixel JPEG scans (2900 x 4100 text pages, or
//   `--size`, turned by up to 4 degrees, with a dark border) and builds them,
//   plain and straightened plus trimmed, alternately `runs` (3) times on one
//   worker; the fastest run of each counts, by the wall clock and by CPU
//   time. `--keep DIR` writes the scans there and keeps them (for a profiler
//   or quorvel-cli). Then a 48-megapixel spread (8000 x 6000) is built with
//   every step set in a child process of its own (peak RSS), alone and three
//   at once on two workers.
// bench_preparation --memory THREADS FILE...: the child: builds the files
//   with every step set and prints its peak RSS.
// The scans come from the tests' generator (tests/preparation/SyntheticScans.h).
#include "core/Entry.h"
#include "pages/PageProduction.h"
#include "tests/preparation/SyntheticScans.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

using namespace quorvel;

namespace {

// The peak resident memory (VmHWM) since resetPeak, in KiB.
long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The peak survives exec (the parent's picture would count): start afresh.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

PagePreparation everyStep()
{
    PagePreparation preparation;
    preparation.rotate = 180;
    preparation.crop = QRect(100, 100, 7800, 5800);
    preparation.split = PagePreparation::Split::LeftFirst;
    preparation.deskew = true;
    preparation.trim = true;
    preparation.fitWidth = true;
    return preparation;
}

// The process's CPU time so far, in seconds: unlike the wall clock, another
// program on the other core hardly moves it.
double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct BuildTime {
    double wall = 1e9;
    double cpu = 1e9;
};

BuildTime timedBuild(const EntryList& entries, int threads)
{
    QTemporaryDir out;
    PageOptions options;
    options.threads = threads;
    QElapsedTimer timer;
    const double cpuBefore = cpuSeconds();
    timer.start();
    producePages(entries, out.path(), options);
    return { timer.nsecsElapsed() / 1e9, cpuSeconds() - cpuBefore };
}

QImage borderedScan(QSize size, double degrees, quint32 seed)
{
    const int margin = size.width() / 8;
    QImage page = test::textPage(
        size, QRect(margin, margin, size.width() - 2 * margin, size.height() - 2 * margin), size.height() / 45, seed);
    page = test::turned(page, degrees);
    QPainter painter(&page);
    painter.fillRect(QRect(0, 0, size.width() / 40, size.height()), Qt::black);
    painter.fillRect(QRect(0, size.height() - size.height() / 50, size.width(), size.height() / 50), Qt::black);
    return page;
}

int memoryChild(const QStringList& arguments)
{
    const int threads = arguments.value(0).toInt();
    EntryList entries = entriesFromPaths(arguments.mid(1));
    for (Entry& entry : entries)
        entry.preparation = everyStep();
    resetPeak();
    const long before = peakKilobytes();
    const double seconds = timedBuild(entries, threads).wall;
    std::printf(
        "%.2f s, peak RSS %.0f MiB (%.0f MiB before the build)\n", seconds, peakKilobytes() / 1024.0, before / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.value(0) == QLatin1String("--memory"))
        return memoryChild(arguments.mid(1));
    int runs = 3, count = 6;
    QSize size(2900, 4100);
    QString keep;
    for (int i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--runs"))
            runs = arguments[i + 1].toInt();
        if (arguments[i] == QLatin1String("--count"))
            count = arguments[i + 1].toInt();
        if (arguments[i] == QLatin1String("--size")) {
            const QStringList sides = arguments[i + 1].split(QLatin1Char('x'));
            size = QSize(sides.value(0).toInt(), sides.value(1).toInt());
        }
        if (arguments[i] == QLatin1String("--keep"))
            keep = arguments[i + 1];
    }

    QTemporaryDir temporary;
    const QDir folder(keep.isEmpty() ? temporary.path() : keep);
    if (!keep.isEmpty())
        folder.mkpath(QStringLiteral("."));
    EntryList plain;
    for (int i = 0; i < count; ++i) {
        const QString path = folder.filePath(QStringLiteral("scan%1.jpg").arg(i));
        borderedScan(size, -4.0 + 8.0 * i / std::max(1, count - 1), quint32(i + 1)).save(path, "JPEG", 90);
        plain << Entry { path, {}, {} };
    }
    EntryList prepared = plain;
    for (Entry& entry : prepared) {
        entry.preparation.deskew = true;
        entry.preparation.trim = true;
    }
    BuildTime bestPlain, bestPrepared;
    const auto keepBest = [](BuildTime& best, BuildTime run) {
        best.wall = std::min(best.wall, run.wall);
        best.cpu = std::min(best.cpu, run.cpu);
    };
    for (int run = 0; run < runs; ++run) {
        keepBest(bestPlain, timedBuild(plain, 1));
        keepBest(bestPrepared, timedBuild(prepared, 1));
    }
    std::printf(
        "%d scans of %d x %d (JPEG), one worker, fastest of %d runs:\n", count, size.width(), size.height(), runs);
    std::printf("  plain build               %.3f s (CPU %.3f s)\n", bestPlain.wall, bestPlain.cpu);
    std::printf("  straightened and trimmed  %.3f s (CPU %.3f s)  (%.2f x the plain build, CPU %.2f x)\n",
        bestPrepared.wall, bestPrepared.cpu, bestPrepared.wall / bestPlain.wall, bestPrepared.cpu / bestPlain.cpu);

    const QString spreadPath = folder.filePath(QStringLiteral("spread48.jpg"));
    {
        QImage spread = test::spread(QSize(8000, 6000), 3800, 120, 200);
        spread = spread.transformed(QTransform().rotate(180));
        spread.save(spreadPath, "JPEG", 90);
    }
    const QString self = QCoreApplication::applicationFilePath();
    for (const auto& [threads, copies] : { std::pair(1, 1), std::pair(2, 3) }) {
        QStringList childArguments { QStringLiteral("--memory"), QString::number(threads) };
        for (int i = 0; i < copies; ++i)
            childArguments << spreadPath;
        QProcess child;
        child.start(self, childArguments);
        child.waitForFinished(-1);
        std::printf("48-megapixel spread, every step, %d at once on %d workers: %s", copies, threads,
            child.readAllStandardOutput().constData());
    }
    return 0;
}
