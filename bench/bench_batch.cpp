// Times quorvel-cli --batch with the real packer against one build of the
// same pictures as a single document: 8 games of 6 twelve-megapixel photos
// against one document of the 48, then an all-up-to-date pass over the
// collection. See README.md.
//
// Usage: bench_batch [--runs N] [--jobs N,...] [--keep DIR]
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kGames = 8;
constexpr int kPhotosPerGame = 6;
constexpr int kDistinctPhotos = 12;

// A photo-like 4000 x 3000 picture: a gradient, shapes and noise, so that
// JPEG has real work to do; saved at quality 90 (about 4-5 MB).
QByteArray photo(quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(4000, 3000, QImage::Format_RGB32);
    QLinearGradient gradient(0, 0, 4000, 3000);
    gradient.setColorAt(0, QColor::fromHsv(int(random.bounded(360)), 160, 220));
    gradient.setColorAt(1, QColor::fromHsv(int(random.bounded(360)), 200, 80));
    QPainter painter(&image);
    painter.fillRect(image.rect(), gradient);
    for (int n = 0; n < 40; ++n) {
        painter.setBrush(QColor(int(random.bounded(256)), int(random.bounded(256)), int(random.bounded(256)), 120));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRect(int(random.bounded(3600)), int(random.bounded(2600)), 100 + int(random.bounded(900)),
            100 + int(random.bounded(900))));
    }
    painter.end();
    quint32 state = seed | 1;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 28) - 8;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + noise, 0, 255), std::clamp(qGreen(c) + noise, 0, 255),
                std::clamp(qBlue(c) + noise, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "bench_batch: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

double runCli(const QString& cli, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(cli, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "bench_batch: %s failed (exit %d)\n", qPrintable(arguments.join(' ')), process.exitCode());
        std::exit(1);
    }
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 2;
    QStringList jobsList = { QStringLiteral("default"), QStringLiteral("1"), QStringLiteral("2") };
    QString keep;
    const QStringList arguments = app.arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--runs"))
            runs = std::max(1, arguments[i + 1].toInt());
        else if (arguments[i] == QLatin1String("--jobs"))
            jobsList = arguments[i + 1].split(QLatin1Char(','));
        else if (arguments[i] == QLatin1String("--keep"))
            keep = arguments[i + 1];
    }
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/quorvel-cli");
    QTemporaryDir temporary;
    const QString root = keep.isEmpty() ? temporary.path() : keep;
    const QString collection = root + QStringLiteral("/collection");
    QStringList all; // the 48 photos in the batch's order
    if (!QDir(collection).exists()) {
        std::printf("writing %d photos of 4000x3000...\n", kGames * kPhotosPerGame);
        std::fflush(stdout);
        QList<QByteArray> photos;
        for (int n = 0; n < kDistinctPhotos; ++n)
            photos << photo(quint32(n + 1));
        for (int game = 0; game < kGames; ++game) {
            const QString folder
                = collection + QStringLiteral("/SLUS-%1 Game %2").arg(game + 1, 5, 10, QLatin1Char('0')).arg(game + 1);
            QDir().mkpath(folder);
            for (int n = 0; n < kPhotosPerGame; ++n)
                writeFile(folder + QStringLiteral("/photo%1.jpg").arg(n + 1),
                    photos[(game * kPhotosPerGame + n) % kDistinctPhotos]);
        }
    }
    for (int game = 0; game < kGames; ++game) {
        for (int n = 0; n < kPhotosPerGame; ++n)
            all << collection
                    + QStringLiteral("/SLUS-%1 Game %2/photo%3.jpg")
                          .arg(game + 1, 5, 10, QLatin1Char('0'))
                          .arg(game + 1)
                          .arg(n + 1);
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data")); // default settings
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    const auto fastest = [&](const QStringList& arguments) {
        double best = 1e9;
        for (int n = 0; n < runs; ++n)
            best = std::min(best, runCli(cli, arguments, environment));
        return best;
    };
    const double single
        = fastest(QStringList { "--game-code", "SLUS00001", "--output", root + QStringLiteral("/single.DAT") } + all);
    std::printf("one document of %d photos:      %6.2f s\n", int(all.size()), single);
    for (const QString& jobs : jobsList) {
        QStringList batch = { "--batch", collection, "--output-dir", root + QStringLiteral("/out"), "--force" };
        if (jobs != QLatin1String("default"))
            batch << "--jobs" << jobs;
        const double time = fastest(batch);
        std::printf("batch of %d games, --jobs %-7s %6.2f s  (%.2f x the single document)\n", kGames, qPrintable(jobs),
            time, time / single);
    }
    const double upToDate = fastest({ "--batch", collection, "--output-dir", root + QStringLiteral("/out") });
    std::printf("all up to date:                 %6.2f s\n", upToDate);
    return 0;
}
