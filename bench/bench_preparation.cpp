// Times page preparation against the plain build of the same pictures, and
// measures the peak memory of a prepared 48-megapixel scan.
// Usage: bench_preparation [--runs N] [--count N] [--size WxH] [--keep DIR]
//   Writes `count` (6) 12-megapixel JPEG scans (2900 x 4100 text pages, or
//   `--size`, turned by up to 4 degrees, with a dark border) and builds them,
//   plain and straightened plus trimmed, alternately `runs` (3) times on one
//   worker; the fastest run of each counts, by the wall clock and by CPU
//   time. `--keep DIR` writes the scans there and keeps them (for a profiler
//   or quorvel-cli). Then `count` booklet spreads (two 120 mm pages at 300
//   dpi, 2834 x 1417: tinted paper, light falling off towards the spine, a
//   gutter's shadow, dust, a dark edge, turned by up to a degree) are built
//   split, straightened, trimmed and fit to width, with and without
//   cleaning up, the same way. Then a 48-megapixel spread (8000 x 6000) is
//   built with every step set in a child process of its own (peak RSS),
//   alone and three at once on two workers.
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
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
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
    preparation.clean = true;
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
    int pages = 0;
    qint64 bytes = 0; // of the pages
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
    BuildTime time { timer.nsecsElapsed() / 1e9, cpuSeconds() - cpuBefore };
    for (const QFileInfo& page : QDir(out.path()).entryInfoList({ QStringLiteral("*.png") }, QDir::Files))
        ++time.pages, time.bytes += page.size();
    return time;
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

// A booklet spread as a scanner sees it: text on both pages, tinted paper
// darkening towards the spine, a shadow at the gutter, dust and a dark edge.
QImage bookletScan(double degrees, quint32 seed)
{
    const QSize size(2834, 1417);
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        const int margin = 110, pitch = 44;
        test::drawTextLines(
            painter, QRect(margin, margin, size.width() / 2 - 2 * margin, size.height() - 2 * margin), pitch, seed);
        test::drawTextLines(painter,
            QRect(size.width() / 2 + margin, margin, size.width() / 2 - 2 * margin, size.height() - 2 * margin), pitch,
            seed + 1);
    }
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(page.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double fromSpine = std::abs(x - size.width() / 2) / (size.width() / 2.0);
            double light = 1.0 - 0.3 * std::pow(1.0 - fromSpine, 6);
            if (fromSpine < 0.03)
                light *= 0.45 + 0.55 * fromSpine / 0.03;
            const int shake = int(random.bounded(9)) - 4;
            const auto lit = [&](int channel, int tint) {
                return std::clamp(int(channel * tint / 255.0 * light) + shake, 0, 255);
            };
            line[x] = qRgb(lit(qRed(line[x]), 238), lit(qGreen(line[x]), 229), lit(qBlue(line[x]), 205));
        }
    }
    {
        QPainter painter(&page);
        for (int i = 0; i < 80; ++i)
            painter.fillRect(
                QRect(int(random.bounded(quint32(size.width()))), int(random.bounded(quint32(size.height()))),
                    2 + int(random.bounded(5)), 2 + int(random.bounded(5))),
                QColor(40, 40, 40));
        painter.fillRect(QRect(0, 0, size.width(), 16), QColor(15, 15, 15));
    }
    return test::turned(page, degrees);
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
        best.pages = run.pages, best.bytes = run.bytes;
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

    EntryList booklet;
    for (int i = 0; i < count; ++i) {
        const QString path = folder.filePath(QStringLiteral("booklet%1.jpg").arg(i));
        bookletScan(-1.0 + 2.0 * i / std::max(1, count - 1), quint32(i + 11)).save(path, "JPEG", 90);
        Entry entry { path, {}, {} };
        entry.preparation.split = PagePreparation::Split::LeftFirst;
        entry.preparation.deskew = entry.preparation.trim = entry.preparation.fitWidth = true;
        booklet << entry;
    }
    EntryList cleaned = booklet;
    for (Entry& entry : cleaned)
        entry.preparation.clean = true;
    BuildTime bestSteps, bestCleaned;
    for (int run = 0; run < runs; ++run) {
        keepBest(bestSteps, timedBuild(booklet, 1));
        keepBest(bestCleaned, timedBuild(cleaned, 1));
    }
    std::printf("%d booklet spreads of 2834 x 1417 (JPEG), one worker, fastest of %d runs:\n", count, runs);
    std::printf("  split, straightened, trimmed, fit to width  %.3f s (CPU %.3f s), %d pages, %lld bytes\n",
        bestSteps.wall, bestSteps.cpu, bestSteps.pages, static_cast<long long>(bestSteps.bytes));
    std::printf("  the same, cleaned up                        %.3f s (CPU %.3f s), %d pages, %lld bytes  (%.2f x, "
                "CPU %.2f x)\n",
        bestCleaned.wall, bestCleaned.cpu, bestCleaned.pages, static_cast<long long>(bestCleaned.bytes),
        bestCleaned.wall / bestSteps.wall, bestCleaned.cpu / bestSteps.cpu);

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
