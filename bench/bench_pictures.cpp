// Times picture pages: decode through the loader (with the page's draw size,
// so JPEGs decode at a reduced DCT scale) and resample to the page layout.
// Usage: bench_pictures [folder of .jpg/.png files] [--threads N]
// Without a folder it writes 4000x3000 JPEGs and 1920x1080 PNGs into a
// temporary folder first. With vipsthumbnail or ImageMagick's convert on the
// PATH it times them on the same files for comparison.
#include "pages/PageLayout.h"
#include "core/Error.h"
#include "pictures/PictureLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace quorvel;

namespace {

// Something photo-like: smooth gradients, shapes and noise, so the encoders
// produce realistic file sizes.
QImage syntheticPhoto(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor::fromHsv(int(seed * 47 % 360), 120, 230));
    sky.setColorAt(1, QColor::fromHsv(int(seed * 91 % 360), 200, 90));
    painter.fillRect(image.rect(), sky);
    QRandomGenerator random(seed);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv(random.bounded(360), random.bounded(256), random.bounded(256)));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint(random.bounded(size.width()), random.bounded(size.height())),
            random.bounded(size.width() / 8) + 4, random.bounded(size.height() / 8) + 4);
    }
    painter.end();
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int n = int(random.bounded(17)) - 8;
            const QRgb p = row[x];
            row[x] = qRgb(qBound(0, qRed(p) + n, 255), qBound(0, qGreen(p) + n, 255), qBound(0, qBlue(p) + n, 255));
        }
    }
    return image;
}

QStringList writeSamples(const QString& folder)
{
    QStringList files;
    for (quint32 i = 0; i < 6; ++i) {
        const QString jpeg = folder + QStringLiteral("/photo%1.jpg").arg(i);
        syntheticPhoto(QSize(4000, 3000), i + 1).save(jpeg, "JPEG", 90);
        files << jpeg;
    }
    for (quint32 i = 0; i < 6; ++i) {
        const QString png = folder + QStringLiteral("/screen%1.png").arg(i);
        syntheticPhoto(QSize(1920, 1080), i + 100).save(png, "PNG");
        files << png;
    }
    return files;
}

// Decodes and scales one picture as a page would; returns false on failure.
bool makePage(const QString& path)
{
    Picture picture;
    try {
        loadPicture(picture, path, [](QSize nominal) { return pageLayoutFor(nominal).drawn; });
    } catch (const Error& error) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(error.message()));
        return false;
    }
    const PageLayout layout = pageLayoutFor(picture.size());
    QImage page(layout.page, QImage::Format_RGB32);
    page.fill(Qt::black);
    if (!layout.drawn.isEmpty()) {
        QPainter painter(&page);
        picture.draw(painter, QRect(QPoint(0, 0), layout.drawn));
    }
    return true;
}

double runOurs(const QStringList& files, int threads)
{
    std::atomic<int> next { 0 };
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = next++; i < files.size(); i = next++)
                makePage(files[i]);
        });
    }
    for (auto& worker : workers)
        worker.join();
    return timer.nsecsElapsed() / 1e9;
}

// Runs an external thumbnailer once per file, one at a time.
double runTool(const QString& program, const QStringList& files, const QString& outFolder,
    QStringList (*arguments)(const QString& in, const QString& out))
{
    QElapsedTimer timer;
    timer.start();
    int index = 0;
    for (const QString& file : files) {
        const QString out = outFolder + QStringLiteral("/out%1.png").arg(index++);
        if (QProcess::execute(program, arguments(file, out)) != 0)
            std::fprintf(stderr, "%s failed on %s\n", qPrintable(program), qPrintable(file));
    }
    return timer.nsecsElapsed() / 1e9;
}

QStringList vipsArguments(const QString& in, const QString& out)
{
    return { in, QStringLiteral("--size"), QStringLiteral("480x480"), QStringLiteral("-o"), out };
}

QStringList convertArguments(const QString& in, const QString& out)
{
    return { QStringLiteral("-define"), QStringLiteral("jpeg:size=960x960"), in, QStringLiteral("-filter"),
        QStringLiteral("Lanczos"), QStringLiteral("-resize"), QStringLiteral("480x480"), out };
}

void report(const char* label, int pictures, double seconds)
{
    std::printf("%-28s %3d pictures in %6.2f s: %6.1f pictures/s\n", label, pictures, seconds, pictures / seconds);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int threads = 0;
    const qsizetype threadFlag = args.indexOf(QStringLiteral("--threads"));
    if (threadFlag >= 0 && threadFlag + 1 < args.size()) {
        threads = args[threadFlag + 1].toInt();
        args.remove(threadFlag, 2);
    }

    QTemporaryDir temp;
    QStringList files;
    if (!args.isEmpty()) {
        const QDir folder(args.first());
        for (const QString& name : folder.entryList(
                 { QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png") }, QDir::Files))
            files << folder.filePath(name);
    } else {
        std::printf("writing 6 JPEGs of 4000x3000 and 6 PNGs of 1920x1080 to %s ...\n", qPrintable(temp.path()));
        files = writeSamples(temp.path());
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "no .jpg, .jpeg or .png files found\n");
        return 1;
    }

    runOurs(files.mid(0, 1), 1); // warm the file cache
    for (const int count : threads > 0 ? std::vector<int> { threads } : std::vector<int> { 1, 2 }) {
        const double seconds = runOurs(files, count);
        report(qPrintable(QStringLiteral("quorvel, %1 thread(s)").arg(count)), int(files.size()), seconds);
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS: %.1f MiB\n", usage.ru_maxrss / 1024.0);

    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (!vips.isEmpty())
        report("vipsthumbnail, 1 process", int(files.size()), runTool(vips, files, temp.path(), &vipsArguments));
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (!convert.isEmpty())
        report(
            "convert (Lanczos), 1 process", int(files.size()), runTool(convert, files, temp.path(), &convertArguments));
    return 0;
}
