// PDF through poppler: every page rendered 480 wide in order, the loader's
// first page, refusals with clean messages, and render sizes bounded before
// anything is drawn.
#include "core/Error.h"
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
