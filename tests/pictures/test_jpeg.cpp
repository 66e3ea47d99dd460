// JPEG decoding: files written by libjpeg in every colour layout, DCT-scaled
// decoding for small draw sizes, and broken files that must fail quickly.
#include "core/CancelCheck.h"
#include "pictures/Decoder.h"
#include "tests/support/TestFiles.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace quorvel {
namespace {

enum class Layout { Rgb, Grey, AdobeCmyk, AdobeYcck, PlainCmyk };

struct JpegFixture {
    int width = 64;
    int height = 48;
    Layout layout = Layout::Rgb;
    bool progressive = false;
    std::vector<jpeg_scan_info> scans; // custom scan script when not empty
};

// Quadrants: red, green / blue, white (grey levels 0, 85, 170, 255 for Grey).
QRgb quadrantColor(int x, int y, int width, int height)
{
    static const QRgb kColors[] = { qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255) };
    return kColors[(x >= width / 2 ? 1 : 0) + (y >= height / 2 ? 2 : 0)];
}

int quadrantGrey(int x, int y, int width, int height)
{
    return 85 * ((x >= width / 2 ? 1 : 0) + (y >= height / 2 ? 2 : 0));
}

std::vector<std::uint8_t> samples(const JpegFixture& fixture)
{
    std::vector<std::uint8_t> out;
    for (int y = 0; y < fixture.height; ++y) {
        for (int x = 0; x < fixture.width; ++x) {
            const QRgb color = quadrantColor(x, y, fixture.width, fixture.height);
            switch (fixture.layout) {
            case Layout::Rgb:
                out.insert(
                    out.end(), { std::uint8_t(qRed(color)), std::uint8_t(qGreen(color)), std::uint8_t(qBlue(color)) });
                break;
            case Layout::Grey:
                out.push_back(std::uint8_t(quadrantGrey(x, y, fixture.width, fixture.height)));
                break;
            default: {
                // Ink amounts; Adobe files store them inverted.
                const bool inverted = fixture.layout != Layout::PlainCmyk;
                for (const int ink : { 255 - qRed(color), 255 - qGreen(color), 255 - qBlue(color), 0 })
                    out.push_back(std::uint8_t(inverted ? 255 - ink : ink));
            }
            }
        }
    }
    return out;
}

struct CompressJob {
    const JpegFixture* fixture;
    std::uint8_t* samples;
    unsigned char** out;
    unsigned long* outSize;
};

[[noreturn]] void jumpOnError(j_common_ptr info)
{
    std::longjmp(*static_cast<std::jmp_buf*>(info->client_data), 1);
}

// Nothing with a destructor lives in this frame across setjmp.
bool compress(const CompressJob& job)
{
    const JpegFixture& fixture = *job.fixture;
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    std::jmp_buf jump;
    info.err = jpeg_std_error(&errors);
    errors.error_exit = &jumpOnError;
    info.client_data = &jump;
    if (setjmp(jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, job.out, job.outSize);
    info.image_width = JDIMENSION(fixture.width);
    info.image_height = JDIMENSION(fixture.height);
    const bool cmyk = fixture.layout == Layout::AdobeCmyk || fixture.layout == Layout::AdobeYcck
        || fixture.layout == Layout::PlainCmyk;
    info.input_components = fixture.layout == Layout::Grey ? 1 : (cmyk ? 4 : 3);
    info.in_color_space = fixture.layout == Layout::Grey ? JCS_GRAYSCALE : (cmyk ? JCS_CMYK : JCS_RGB);
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (fixture.layout == Layout::AdobeYcck)
        jpeg_set_colorspace(&info, JCS_YCCK);
    if (fixture.layout == Layout::PlainCmyk)
        info.write_Adobe_marker = FALSE;
    if (fixture.progressive)
        jpeg_simple_progression(&info);
    if (!fixture.scans.empty()) {
        info.scan_info = fixture.scans.data();
        info.num_scans = int(fixture.scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = std::size_t(fixture.width) * std::size_t(info.input_components);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = job.samples + stride * info.next_scanline;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

QByteArray writeJpeg(const JpegFixture& fixture)
{
    std::vector<std::uint8_t> pixels = samples(fixture);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool written = compress({ &fixture, pixels.data(), &buffer, &size });
    QByteArray bytes = written ? QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size)) : QByteArray();
    std::free(buffer);
    return bytes;
}

DecodeResult decodeBytes(const QByteArray& bytes, DrawSizeFn drawSize = {})
{
    DecodeRequest request;
    request.bytes = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    request.drawSize = std::move(drawSize);
    return decodeJpeg(request);
}

const QImage& pixelsOf(const DecodeResult& result)
{
    return dynamic_cast<const RasterPicture&>(*result.picture).image();
}

void expectColorNear(QRgb got, QRgb want, const std::string& where)
{
    EXPECT_NEAR(qRed(got), qRed(want), 6) << where;
    EXPECT_NEAR(qGreen(got), qGreen(want), 6) << where;
    EXPECT_NEAR(qBlue(got), qBlue(want), 6) << where;
    EXPECT_EQ(qAlpha(got), 255) << where;
}

struct LayoutCase {
    const char* name;
    Layout layout;
    bool progressive;
};

TEST(JpegDecoder, decodesEveryColourLayout)
{
    const LayoutCase cases[] = {
        { "baseline_rgb", Layout::Rgb, false },
        { "progressive_rgb", Layout::Rgb, true },
        { "greyscale", Layout::Grey, false },
        { "progressive_greyscale", Layout::Grey, true },
        { "adobe_cmyk", Layout::AdobeCmyk, false },
        { "adobe_ycck", Layout::AdobeYcck, false },
        { "plain_cmyk", Layout::PlainCmyk, false },
    };
    for (const LayoutCase& c : cases) {
        JpegFixture fixture;
        fixture.layout = c.layout;
        fixture.progressive = c.progressive;
        const QByteArray file = writeJpeg(fixture);
        ASSERT_FALSE(file.isEmpty()) << c.name;
        test::saveFuzzSeed(QStringLiteral("loader"), QStringLiteral("jpeg-") + QString::fromLatin1(c.name),
            QByteArray(1, char(5)) + file);

        const DecodeResult result = decodeBytes(file);
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error.toStdString();
        ASSERT_EQ(result.picture->size(), QSize(fixture.width, fixture.height)) << c.name;
        const QImage& pixels = pixelsOf(result);
        EXPECT_FALSE(pixels.hasAlphaChannel()) << c.name;
        for (const QPoint at : { QPoint(8, 8), QPoint(56, 8), QPoint(8, 40), QPoint(56, 40) }) {
            const int grey = quadrantGrey(at.x(), at.y(), fixture.width, fixture.height);
            const QRgb want = c.layout == Layout::Grey ? qRgb(grey, grey, grey)
                                                       : quadrantColor(at.x(), at.y(), fixture.width, fixture.height);
            expectColorNear(pixels.pixel(at), want,
                std::string(c.name) + " at " + std::to_string(at.x()) + "," + std::to_string(at.y()));
        }
    }
}

TEST(JpegDecoder, decodesSmallDrawSizesAtAReducedScaleButKeepsTheNominalSize)
{
    JpegFixture fixture;
    fixture.width = 1600;
    fixture.height = 1200;
    const QByteArray file = writeJpeg(fixture);
    struct ScaleCase {
        QSize draw; // empty: no draw size given
        QSize decoded;
    };
    const ScaleCase cases[] = {
        { QSize(200, 150), QSize(200, 150) }, // 1/8
        { QSize(201, 150), QSize(400, 300) }, // 1/8 would be smaller than drawn
        { QSize(480, 360), QSize(600, 450) }, // 3/8
        { QSize(100, 1200), QSize(1600, 1200) }, // one side needs all rows
        { QSize(4000, 3000), QSize(1600, 1200) },
        { QSize(0, 0), QSize(200, 150) },
        { QSize(), QSize(1600, 1200) },
    };
    for (const ScaleCase& c : cases) {
        DrawSizeFn drawSize;
        if (c.draw.isValid()) {
            drawSize = [&c](QSize nominal) {
                EXPECT_EQ(nominal, QSize(1600, 1200));
                return c.draw;
            };
        }
        const DecodeResult result = decodeBytes(file, drawSize);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_EQ(result.picture->size(), QSize(1600, 1200));
        const QImage& pixels = pixelsOf(result);
        EXPECT_EQ(pixels.size(), c.decoded) << c.draw.width() << "x" << c.draw.height();
        expectColorNear(pixels.pixel(pixels.width() - 1, pixels.height() - 1), qRgb(255, 255, 255), "bottom right");
        expectColorNear(pixels.pixel(0, 0), qRgb(255, 0, 0), "top left");
    }
}

// 1 DC scan and 63 single-coefficient AC scans per component: 190 scans.
std::vector<jpeg_scan_info> scanFlood()
{
    std::vector<jpeg_scan_info> scans;
    scans.push_back({ 3, { 0, 1, 2, 0 }, 0, 0, 0, 0 });
    for (int component = 0; component < 3; ++component) {
        for (int k = 1; k <= 63; ++k)
            scans.push_back({ 1, { component, 0, 0, 0 }, k, k, 0, 0 });
    }
    return scans;
}

// Replaces the height and width of the first SOF0/SOF2 segment.
QByteArray withFrameSize(QByteArray file, int width, int height)
{
    for (qsizetype i = 2; i + 9 < file.size(); ++i) {
        if (uchar(file[i]) == 0xff && (uchar(file[i + 1]) == 0xc0 || uchar(file[i + 1]) == 0xc2)) {
            file[i + 5] = char(height >> 8);
            file[i + 6] = char(height);
            file[i + 7] = char(width >> 8);
            file[i + 8] = char(width);
            return file;
        }
    }
    return {};
}

TEST(JpegDecoder, refusesBrokenFilesWithAMessage)
{
    JpegFixture floodFixture;
    floodFixture.progressive = true;
    floodFixture.scans = scanFlood();
    const QByteArray flood = writeJpeg(floodFixture);
    ASSERT_FALSE(flood.isEmpty());

    const QByteArray valid = writeJpeg(JpegFixture {});
    JpegFixture progressiveFixture;
    progressiveFixture.layout = Layout::Grey;
    progressiveFixture.progressive = true;
    const QByteArray progressive = writeJpeg(progressiveFixture);
    QByteArray junkEntropy = valid;
    const qsizetype scanStart = valid.indexOf("\xff\xda") + 14;
    for (qsizetype i = scanStart; i < junkEntropy.size() - 2; ++i)
        junkEntropy[i] = char((i * 131 + 7) & 0xff);
    QByteArray random(2048, '\0');
    for (qsizetype i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) >> 3);

    struct BrokenCase {
        const char* name;
        QByteArray bytes;
        const char* messagePart;
        QSize drawn = {}; // the page's draw size; empty: full size
    };
    const BrokenCase cases[] = {
        { "empty", {}, "JPEG: " },
        { "header_only", valid.left(20), "JPEG: " },
        { "truncated", valid.left(valid.size() / 2), "Premature end" },
        { "junk_entropy", junkEntropy, "JPEG: " },
        { "random", random, "JPEG: " },
        { "png_bytes", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, 'x'), "JPEG: " },
        { "huge_65500", withFrameSize(valid, 65500, 65500), "too large" },
        { "zero_height", withFrameSize(valid, 64, 0), "JPEG: " },
        { "scan_flood", flood, "more than 100 scans" },
        // Decoded at 1/8 for the page, but the whole-image coefficients
        // (2 bytes a sample) pass the memory cap.
        { "progressive_past_memory_cap", withFrameSize(progressive, 30000, 30000),
            "JPEG: The picture is too large to decode (30000 x 30000, progressive).", QSize(480, 480) },
    };
    for (const BrokenCase& c : cases) {
        test::saveFuzzSeed(QStringLiteral("loader"), QStringLiteral("jpeg-broken-") + QString::fromLatin1(c.name),
            QByteArray(1, char(5)) + c.bytes);
        const DecodeResult result
            = c.drawn.isEmpty() ? decodeBytes(c.bytes) : decodeBytes(c.bytes, [&](QSize) { return c.drawn; });
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_TRUE(result.error.startsWith(QStringLiteral("JPEG: "))) << c.name << ": " << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(QString::fromLatin1(c.messagePart)))
            << c.name << ": " << result.error.toStdString();
    }
}

// Peak resident memory of this process so far, in KiB.
long peakKilobytes()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    long peak = -1;
    char line[256];
    while (status && std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmHWM: %ld", &peak) == 1)
            break;
    }
    if (status)
        std::fclose(status);
    return peak;
}

TEST(JpegDecoder, stopsBeforeTakingTheMemoryOfAProgressiveFileWhenCancelledWhileReserving)
{
    // A fuzzer's finding: 104 bytes of progressive JPEG declaring 30069 x
    // 12336, whose coefficients take 742 MB before the first row.
    static const unsigned char finding[]
        = { 0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0xf1, 0xcf, 0xfc, 0xbf, 0xcf, 0xfe, 0x96, 0x0f, 0x32, 0x0b,
              0x0a, 0x0c, 0x09, 0x0a, 0x0a, 0x0a, 0xff, 0xc2, 0x00, 0x0b, 0x08, 0x75, 0x75, 0x30, 0x30, 0x01, 0x01,
              0x11, 0x00, 0xff, 0xc4, 0x00, 0x16, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x3f, 0x21, 0x43, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00,
              0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x98, 0xc4, 0x00, 0x14, 0x10, 0x43, 0xff, 0xd9 };
    const QByteArray bytes(reinterpret_cast<const char*>(finding), sizeof finding);
    test::saveFuzzSeed(
        QStringLiteral("loader"), QStringLiteral("jpeg-progressive-742mb"), QByteArray(1, char(5)) + bytes);

    // The build is cancelled while the picture waits for its memory.
    bool cancelled = false;
    std::uint64_t reserved = 0;
    DecodeRequest request;
    request.bytes = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    request.drawSize = [](QSize) { return QSize(480, 197); };
    request.reserveMemory = [&](std::uint64_t bytes) {
        reserved += bytes;
        cancelled = true;
    };
    request.cancelled = [&] { return cancelled; };
    const long peakBefore = peakKilobytes();
    const DecodeResult result = decodeJpeg(request);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error.endsWith(cancelledMessage())) << result.error.toStdString();
    EXPECT_GT(reserved, 700'000'000u) << "the coefficients are counted";
    EXPECT_LT(peakKilobytes() - peakBefore, 256 * 1024) << "nothing of them was taken";
}

TEST(JpegDecoder, acceptsAProgressiveFileWithFewerScansThanTheLimit)
{
    JpegFixture fixture;
    fixture.progressive = true;
    fixture.scans = scanFlood();
    fixture.scans.resize(1 + 63 + 36); // 100 scans, though not every coefficient is sent
    const DecodeResult result = decodeBytes(writeJpeg(fixture));
    EXPECT_TRUE(result.ok()) << result.error.toStdString();
}

} // namespace
} // namespace quorvel
