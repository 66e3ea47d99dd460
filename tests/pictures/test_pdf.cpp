// PDF through poppler: every page rendered 480 wide in order, the loader's
// first page, refusals with clean messages, and render sizes bounded before
// anything is drawn.
#include "core/Error.h"
#include "pictures/PdfDeclaredObjects.h"
#include "pictures/PdfDocument.h"
#include "pictures/PictureLoader.h"
#include "tests/support/PdfFiles.h"
#include "tests/support/TestFiles.h"

#include <cmath>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::PdfPage;

// As the build draws a picture 480 wide: at most 480 high.
QSize drawnOnPage(QSize nominal)
{
    if (nominal.height() <= 480)
        return nominal;
    return { std::max(1, int(std::lround(480.0 * nominal.width() / nominal.height()))), 480 };
}

// The colour at the centre of the picture drawn as on a page.
QRgb centre(const Picture& picture)
{
    const QImage image = picture.render(drawnOnPage(picture.size()));
    return image.pixel(image.width() / 2, image.height() / 2) | 0xff000000u;
}

const QList<PdfPage> kThreePages = {
    { QSizeF(400, 300), Qt::red },
    { QSizeF(600, 600), Qt::green },
    { QSizeF(200, 400), Qt::blue },
};

TEST(Pdf, EveryPageIsRenderedFourHundredEightyWideInOrder)
{
    const QByteArray bytes = test::pdfOf(kThreePages);
    const PdfDocument document(bytes);
    ASSERT_EQ(document.pageCount(), 3);
    const QSize nominal[] = { { 480, 360 }, { 480, 480 }, { 480, 960 } };
    const QRgb colours[] = { qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255) };
    for (int i = 0; i < 3; ++i) {
        std::uint64_t reserved = 0;
        const DecodeResult result
            = document.renderPage(i, &drawnOnPage, [&](std::uint64_t bytes) { reserved += bytes; });
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        const Picture picture(result.picture);
        EXPECT_EQ(picture.size(), nominal[i]) << i;
        EXPECT_EQ(centre(picture), colours[i]) << i;
        // The render is made at the size the page is drawn at.
        const QSize drawn = drawnOnPage(nominal[i]);
        EXPECT_EQ(reserved, std::uint64_t(drawn.width()) * drawn.height() * 8) << i;
    }
}

TEST(Pdf, TheLoaderGivesTheFirstPageAndTheFilterListsPdf)
{
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("manual.PDF"));
    test::writeBytes(path, test::pdfOf(kThreePages));
    Picture picture;
    loadPicture(picture, path);
    EXPECT_EQ(picture.size(), QSize(480, 360));
    EXPECT_EQ(centre(picture), qRgb(255, 0, 0));
    EXPECT_TRUE(pictureNameFilters().contains(QStringLiteral("Portable Document Format (*.pdf)")));
}

TEST(Pdf, TakesUpTo2000PagesAndRefusesWhatCannotBeTakenWithTheLoadersMessage)
{
    const QByteArray good = test::pdfOf(kThreePages);
    const QByteArray grown = good + "\n99000000 0 obj\n<< >>\nendobj\n";
    const QByteArray kAfterEndobj = QByteArray::fromBase64(
        "JVBERi0xMi40CjVhNWFSb290a2tra2tra2tra2tra2tra2tra2tra2sgPGVuZG9iajE2MDAwMTQwIDAgb2JqNWE1YTVhNWE1b2JqCnhy"
        "ZWYKMCA1CjAwMDAwMDAwMDAgNjU1MzUgZiALMDAwMDAwMDAwOQkgMDAwMEUgbiAwMGE1YTVhNWE1YTVhAAAAAASLBQplZgozODIKJSVF"
        "T0YK");
    const struct {
        const char* name;
        QByteArray bytes;
        QString message;
    } cases[] = {
        { "encrypted", test::encryptedPdf(), QStringLiteral("PDF: the file is encrypted and needs a password") },
        { "not a PDF", "GIF89a this is no PDF", QStringLiteral("PDF: the file is damaged or is not a PDF") },
        { "empty", QByteArray(), QStringLiteral("PDF: the file is damaged or is not a PDF") },
        { "header only", good.left(40), QStringLiteral("PDF: the file is damaged or is not a PDF") },
        { "no pages",
            test::handMadePdf({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>" }),
            QStringLiteral("PDF: the file has no pages") },
        { "2000 pages", test::pdfWithEmptyPages(kMaxPdfPages), QString() },
        { "2001 pages", test::pdfWithEmptyPages(kMaxPdfPages + 1),
            QStringLiteral("PDF: the file has 2001 pages; at most 2000 are taken") },
        // A fuzz finding: poppler took 640 MB for its object table.
        { "names object 16000140", QByteArray("16000140 0 obj"),
            QStringLiteral("PDF: the file names 16000141 objects; a file of 14 bytes holds at most 1048576") },
        { "object number after endobj (a fuzz finding)", kAfterEndobj,
            QStringLiteral("PDF: the file names 16000141 objects; a file of 159 bytes holds at most 1048576") },
        { "good pages, then a huge object number", grown,
            QStringLiteral("PDF: the file names 99000001 objects; a file of %1 bytes holds at most 1048576")
                .arg(grown.size()) },
    };
    for (const auto& c : cases) {
        DecodeRequest request;
        request.bytes
            = std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.constData()), std::size_t(c.bytes.size()));
        const DecodeResult result = decodePdf(request);
        EXPECT_EQ(result.ok(), c.message.isEmpty()) << c.name;
        EXPECT_EQ(result.error, c.message) << c.name;
    }
    test::saveFuzzSeed(QStringLiteral("pdf"), QStringLiteral("three-pages.pdf"), good);
    test::saveFuzzSeed(QStringLiteral("pdf"), QStringLiteral("encrypted.pdf"), test::encryptedPdf());
    test::saveFuzzSeed(QStringLiteral("pdf"), QStringLiteral("huge-object-number.pdf"), "16000140 0 obj");
    test::saveFuzzSeed(QStringLiteral("pdf"), QStringLiteral("huge-object-number-after-endobj.pdf"), kAfterEndobj);
}

// Every number that sizes poppler's object table before it is checked, read
// from the raw bytes; everything else leaves the count alone.
TEST(Pdf, TheDeclaredObjectCountTakesEveryNumberThatSizesPopplersTable)
{
    const struct {
        const char* name;
        QByteArray bytes;
        std::int64_t count;
    } cases[] = {
        { "object header", "16000140 0 obj", 16000141 },
        { "the largest of several", "1 0 obj<<>>endobj\n7 0 obj\n3 0 obj", 8 },
        { "header across lines", "%junk\n 12\n0\nobj", 13 },
        { "obj as a prefix, as poppler reads it", "12 0 objx", 13 },
        { "xref sections",
            "xref\n0 3\n0000000000 65535 f \n0000000010 00000 n \n0000000079 00000 n \n"
            "40000000 2\n0000000100 00000 n \n0000000200 00000 n \ntrailer",
            40000002 },
        { "xref section without entries", "xref\r\n70000 0\r\ntrailer", 70000 },
        { "xref stream size", "<</Type/XRef/Size 50000000/W[1 2 1]>>", 50000000 },
        { "xref stream index", "/Index [0 3 30000000 2]", 30000002 },
        { "object stream", "<</Type/ObjStm/N 30000000/First 10>>", 30000000 },
        { "saturated", "99999999999999999999 0 obj", std::int64_t(1) << 40 },
        { "header line", "%PDF-1.7\n", 0 },
        { "real numbers", "/N 1.0 /Size 2.5 /Index [1.5 2]", 0 },
        { "other names", "/Names 999999999 /Sizes 99999999 /NN 88888888", 0 },
        { "after endobj within a line", "<endobj16000140 0 obj5a", 16000141 },
        { "xref within startxref, where its number may point", "startxref\n99999999 9\n%%EOF", 100000008 },
        { "a number within a word", "5a5a5a 0 obj 12x 0 obj", 0 },
        { "numbers without obj", "0 0 612 792 re 100000000 0 m", 0 },
        { "empty", "", 0 },
    };
    for (const auto& c : cases) {
        const std::span<const std::uint8_t> bytes(
            reinterpret_cast<const std::uint8_t*>(c.bytes.constData()), std::size_t(c.bytes.size()));
        EXPECT_EQ(declaredObjectCount(bytes), c.count) << c.name;
    }
    const QByteArray good = test::pdfWithEmptyPages(kMaxPdfPages);
    EXPECT_LT(declaredObjectCount(
                  std::span(reinterpret_cast<const std::uint8_t*>(good.constData()), std::size_t(good.size()))),
        2 * kMaxPdfPages + 10);
    EXPECT_EQ(maxDeclaredObjects(1000), 1 << 20);
    EXPECT_EQ(maxDeclaredObjects(std::size_t(400) << 20), std::int64_t(25) << 20);
}

TEST(Pdf, ACancelAskedWhilePopplerDrawsStopsTheRender)
{
    // Pages sharing one large image: poppler draws it whole for each page.
    const QByteArray bytes = test::pdfSharingOneImage(3, 6000);
    ASSERT_LT(bytes.size(), 100 * 1024);
    const PdfDocument document(bytes);
    ASSERT_EQ(document.pageCount(), 3);

    int asked = 0;
    const DecodeResult cancelled = document.renderPage(1, {}, {}, [&] {
        ++asked;
        return true;
    });
    EXPECT_GT(asked, 0);
    EXPECT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error, cancelledMessage());

    // The loader's request carries the same check.
    DecodeRequest request;
    request.bytes = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    request.cancelled = [] { return true; };
    EXPECT_EQ(decodePdf(request).error, cancelledMessage());

    // Not cancelled, the same page renders.
    const DecodeResult rendered = document.renderPage(1, {}, {}, [] { return false; });
    ASSERT_TRUE(rendered.ok()) << rendered.error.toStdString();
    EXPECT_NEAR(qRed(Picture(rendered.picture).render(QSize(48, 62)).pixel(24, 31)), 0x80, 2);
}

TEST(Pdf, PagesOfAbsurdProportionsRenderSmall)
{
    const struct {
        double width, height;
        QSize nominal;
    } cases[] = {
        { 1, 100000, { 480, 65535 } },
        { 100000, 1, { 480, 1 } },
        { 14400, 14400, { 480, 480 } },
    };
    for (const auto& c : cases) {
        const QByteArray bytes = test::pdfWithMediaBox(c.width, c.height);
        std::uint64_t reserved = 0;
        DecodeRequest request;
        request.bytes = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
        request.drawSize = &drawnOnPage;
        request.reserveMemory = [&](std::uint64_t bytes) { reserved += bytes; };
        const DecodeResult result = decodePdf(request);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_EQ(result.picture->size(), c.nominal) << c.width;
        EXPECT_LE(reserved, std::uint64_t(480) * 480 * 8) << c.width;
        EXPECT_EQ(centre(Picture(result.picture)), qRgb(255, 255, 255)) << c.width;
    }
}

} // namespace
} // namespace quorvel
