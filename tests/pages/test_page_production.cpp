// Pictures that are already pages: copied byte for byte only when the
// packer's own check accepts them, else encoded from their pixels; and the
// cancellation and page-to-entry bookkeeping of producePages.
#include "core/CancelCheck.h"
#include "packer/PackError.h"
#include "packer/PngCheck.h"
#include "pages/PageProduction.h"
#include "tests/support/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <zlib.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

QImage pagePicture()
{
    QImage image(480, 200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y, (x + y) % 256));
    }
    return image;
}

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray chunk(const QByteArray& type, const QByteArray& data, bool goodCrc = true)
{
    QByteArray bytes;
    const auto be32 = [&bytes](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char((v >> shift) & 0xff));
    };
    be32(quint32(data.size()));
    const QByteArray typeAndData = type + data;
    bytes += typeAndData;
    const quint32 crc
        = quint32(crc32(0, reinterpret_cast<const Bytef*>(typeAndData.constData()), uInt(typeAndData.size())));
    be32(goodCrc ? crc : ~crc);
    return bytes;
}

// `png` with `extra` inserted just after its header chunk.
QByteArray withChunkAfterHeader(const QByteArray& png, const QByteArray& extra)
{
    return png.left(8 + 25) + extra + png.mid(8 + 25);
}

bool packerAccepts(const QByteArray& bytes)
{
    try {
        packer::checkPagePng({ reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()) });
        return true;
    } catch (const packer::PackError&) {
        return false;
    }
}

// The one page producePages makes of a picture file.
QByteArray onlyPageOf(const QString& path)
{
    TempDir work;
    const ProducedPages pages = producePages(entriesFromPaths({ path }), work.path(), {});
    EXPECT_EQ(pages.count, 1);
    return readBytes(work.file(QStringLiteral("0000.png")));
}

TEST(PageProduction, APageSizedPngIsCopiedOnlyWhenThePackerWouldTakeIt)
{
    const QImage picture = pagePicture();
    const QByteArray clean = pngOf(picture);
    const QByteArray text = chunk("tEXt", QByteArray("Comment") + '\0' + "hello");
    struct Case {
        const char* name;
        QByteArray file;
        bool copied;
    };
    const Case cases[] = {
        { "clean", clean, true },
        { "with a good text chunk", withChunkAfterHeader(clean, text), true },
        { "bytes after the end chunk", clean + QByteArray("trailing junk"), false },
        { "a zero byte after the end chunk", clean + QByteArray(1, '\0'), false },
        { "bad CRC in a text chunk",
            withChunkAfterHeader(clean, chunk("tEXt", QByteArray("Comment") + '\0' + "hello", false)), false },
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QStringLiteral("%1.png").arg(QLatin1String(c.name)));
        writeBytes(path, c.file);
        const QByteArray page = onlyPageOf(path);
        EXPECT_EQ(page == c.file, c.copied);
        EXPECT_TRUE(packerAccepts(page));
        EXPECT_EQ(QImage::fromData(page).convertToFormat(QImage::Format_RGB32), picture);
    }
}

// A page-sized picture a.png, a broken picture broken.png and a text b.txt
// of several pages in `dir`.
void writeMixedEntries(const TempDir& dir)
{
    writeBytes(dir.file(QStringLiteral("a.png")), pngOf(pagePicture()));
    writeBytes(dir.file(QStringLiteral("broken.png")), "no picture");
    QByteArray longText;
    for (int i = 0; i < 200; ++i)
        longText += "line " + QByteArray::number(i) + "\n";
    writeBytes(dir.file(QStringLiteral("b.txt")), longText);
}

TEST(PageProduction, ProgressMovesWithinTextByPageAndWithinAPictureByStage)
{
    TempDir dir;
    writeMixedEntries(dir);
    const QStringList entries = { dir.file(QStringLiteral("a.png")), dir.file(QStringLiteral("broken.png")),
        dir.file(QStringLiteral("b.txt")) };
    const QString work = dir.file(QStringLiteral("work"));
    QDir().mkpath(work);

    QList<QPair<int, double>> heard;
    PageProgress progress;
    progress.entryProgress = [&](int index, double fraction) { heard.append({ index, fraction }); };
    const ProducedPages pages = producePages(entriesFromPaths(entries), work, {}, progress);

    // The picture once decoded, nothing for the one that failed, then every text page.
    ASSERT_GE(heard.size(), 3);
    EXPECT_EQ(heard.first(), qMakePair(0, 0.5));
    EXPECT_EQ(heard.size() - 1, pages.entryOfPage.count(2));
    for (qsizetype i = 1; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].first, 2);
        EXPECT_GT(heard[i].second, heard[i - 1].first == 2 ? heard[i - 1].second : 0.0);
    }
    EXPECT_DOUBLE_EQ(heard.last().second, 1.0);
}

TEST(PageProduction, RecordsTheEntryOfEachPageAndStopsWhenCancelled)
{
    TempDir dir;
    writeMixedEntries(dir);
    const QStringList entries = { dir.file(QStringLiteral("broken.png")), dir.file(QStringLiteral("b.txt")),
        dir.file(QStringLiteral("a.png")) };

    const QString work = dir.file(QStringLiteral("work"));
    QDir().mkpath(work);
    const ProducedPages pages = producePages(entriesFromPaths(entries), work, {});
    ASSERT_GE(pages.count, 3);
    ASSERT_EQ(pages.entryOfPage.size(), pages.count);
    EXPECT_EQ(pages.entryOfPage.first(), 1);
    EXPECT_EQ(pages.entryOfPage.count(1), pages.count - 1);
    EXPECT_EQ(pages.entryOfPage.last(), 2);

    // Cancelled after the second text page: no third page is written.
    const QString cancelledWork = dir.file(QStringLiteral("cancelled"));
    QDir().mkpath(cancelledWork);
    // Counted on this thread only: the picture workers' decoders ask too.
    int asked = 0;
    PageProgress progress;
    progress.cancelled = [&, caller = std::this_thread::get_id()] {
        return std::this_thread::get_id() == caller && ++asked > 5;
    }; // the picture entry (before and after its decode), the text entry, then two text pages
    try {
        producePages(entriesFromPaths(entries), cancelledWork, {}, progress);
        ADD_FAILURE() << "not cancelled";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), cancelledMessage());
    }
    EXPECT_EQ(QDir(cancelledWork).entryList(QDir::Files).size(), 2);

    // Cancelled while a worker decodes a picture: the build stops, the
    // picture is not taken for a skipped one.
    std::atomic<bool> stop = false;
    int skipped = 0;
    progress.entrySkipped = [&](int, const QString&) { ++skipped; };
    progress.cancelled = [&, caller = std::this_thread::get_id()] {
        if (std::this_thread::get_id() != caller)
            stop = true;
        return stop.load();
    };
    const QString pictureWork = dir.file(QStringLiteral("picture"));
    QDir().mkpath(pictureWork);
    try {
        producePages(entriesFromPaths({ dir.file(QStringLiteral("a.png")) }), pictureWork, {}, progress);
        ADD_FAILURE() << "not cancelled";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), cancelledMessage());
    }
    EXPECT_EQ(skipped, 0);
    EXPECT_TRUE(QDir(pictureWork).isEmpty());
}

} // namespace
