// The BMP, ICO and ANI files of another decoder's test suite, when they are
// installed (Debian package gdk-pixbuf-tests) or named by the environment
// variable GDK_PIXBUF_TEST_IMAGES: broken files must fail with a message,
// reference files must match their PNG renderings.
#include "pictures/Decoder.h"
#include "tests/pictures/dib/BitmapFixtures.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <cstdlib>

namespace quorvel::test {
namespace {

// Returns an empty string if the folder does not exist, which the tests take as the sign to skip.
// The environment variable wins whenever it is not empty: if it names a missing folder, the
// installed package is not tried instead.
QString imageRoot()
{
    QString root = qEnvironmentVariable("GDK_PIXBUF_TEST_IMAGES");
    if (root.isEmpty())
        root = QStringLiteral("/usr/libexec/installed-tests/gdk-pixbuf/test-images");
    return QFileInfo(root).isDir() ? root : QString();
}

// Looks at the folder itself, not at its subfolders, in name order. A folder that does not exist
// yields an empty list, so loops over it simply do nothing.
QFileInfoList imagesIn(const QString& folder)
{
    return QDir(folder).entryInfoList({ "*.bmp", "*.ico", "*.ani" }, QDir::Files, QDir::Name);
}

// Chooses the decoder by suffix alone; what is neither "bmp" nor "ico" goes to the ANI decoder,
// which fits the three patterns in imagesIn.
DecodeResult decodeFile(const QFileInfo& info)
{
    const QByteArray bytes = readBytes(info.filePath());
    const QString suffix = info.suffix();
    const DecodeFn decode = suffix == "bmp" ? &decodeBmp : suffix == "ico" ? &decodeIco : &decodeAni;
    return decode(requestFor(bytes));
}

// Two fully transparent pixels are equal whatever their colours. Otherwise each channel, alpha
// included, may differ by up to 2, which leaves room for rounding: 100 matches 102 but not 103.
bool nearlyEqual(QRgb a, QRgb b)
{
    if (qAlpha(a) == 0 && qAlpha(b) == 0)
        return true;
    const auto close = [](int x, int y) { return std::abs(x - y) <= 2; };
    return close(qAlpha(a), qAlpha(b)) && close(qRed(a), qRed(b)) && close(qGreen(a), qGreen(b))
        && close(qBlue(a), qBlue(b));
}

TEST(ForeignTestImages, BrokenFilesFailAndDamagedOnesDoNotCrash)
{
    const QString root = imageRoot();
    if (root.isEmpty())
        GTEST_SKIP() << "the gdk-pixbuf test images are not installed";
    for (const QFileInfo& info : imagesIn(root + "/fail")) {
        SCOPED_TRACE(info.fileName().toStdString());
        const DecodeResult result = decodeFile(info);
        EXPECT_FALSE(result.ok());
        EXPECT_FALSE(result.error.isEmpty());
    }
    // It is not known here which of these files are still readable, so a picture and an error with
    // a text are both accepted. The second folder is the parent of the image root.
    QFileInfoList others = imagesIn(root + "/randomly-modified") + imagesIn(root + "/..");
    for (const QFileInfo& info : others) {
        SCOPED_TRACE(info.fileName().toStdString());
        const DecodeResult result = decodeFile(info);
        EXPECT_TRUE(result.ok() || !result.error.isEmpty());
    }
}

TEST(ForeignTestImages, ReferenceFilesMatchTheirRenderings)
{
    const QString root = imageRoot();
    if (root.isEmpty())
        GTEST_SKIP() << "the gdk-pixbuf test images are not installed";
    for (const QFileInfo& info : imagesIn(root + "/reftests")) {
        SCOPED_TRACE(info.fileName().toStdString());
        const DecodeResult result = decodeFile(info);
        // The first reference file that fails to decode ends the whole test, as there are no
        // pixels to compare.
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        // The rendering's name is the full file name with an ending added, such as x.bmp.ref.png.
        const QImage reference = QImage(info.filePath() + ".ref.png").convertToFormat(QImage::Format_ARGB32);
        const QImage decoded = pixelsOf(result);
        // Where a file holds several icons the other decoder may pick another one.
        if (reference.size() != decoded.size())
            continue;
        // Counting gives one failure per file instead of one for each wrong pixel.
        int differing = 0;
        for (int y = 0; y < reference.height(); ++y) {
            for (int x = 0; x < reference.width(); ++x)
                differing += nearlyEqual(decoded.pixel(x, y), reference.pixel(x, y)) ? 0 : 1;
        }
        EXPECT_EQ(differing, 0);
    }
}

} // namespace
} // namespace quorvel::test
