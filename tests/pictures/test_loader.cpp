// The picture loader on real files: the format comes from the extension alone
// (any case), the error messages are the system's own, and a failed load
// keeps the picture held before.
#include "core/Error.h"
#include "core/FileIO.h"
#include "pictures/PictureLoader.h"
#include "tests/support/EncodedPictures.h"
#include "tests/support/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <cerrno>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

QByteArray encoded(QSize size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(10, 120, 230));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A 1x1 GIF: header, screen with a 2-colour table, one image, trailer.
QByteArray tinyGif()
{
    return QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00"
                      "\xff\xff\xff\x00\x00\x00"
                      ",\x00\x00\x00\x00\x01\x00\x01\x00\x00"
                      "\x02\x02\x44\x01\x00;",
        35);
}

// Loads `path` and returns the error message, or an empty string on success.
QString loadError(Picture& picture, const QString& path)
{
    try {
        loadPicture(picture, path);
        return {};
    } catch (const Error& error) {
        return error.message();
    }
}

TEST(PictureLoader, picksTheFormatByTheExtensionAlone)
{
    test::TempDir dir;
    const QByteArray png = encoded({ 7, 5 }, "PNG");
    const QByteArray jpeg = encoded({ 9, 4 }, "JPEG");
    const QByteArray tiff = QByteArray("II*\0\x08\0\0\0", 8) + QByteArray(64, '\0');
    QImage opaque(11, 6, QImage::Format_RGB32);
    opaque.fill(QColor(10, 120, 230));
    const QByteArray realTiff = test::tiffFile(opaque);
    const QByteArray webp = test::webpFile(opaque, true);
    QDir().mkpath(dir.file(QStringLiteral("folder.png")));
    QDir().mkpath(dir.file(QStringLiteral("dotted.d")));
    const QString missing = dir.file(QStringLiteral("missing.png"));
    const QString folder = dir.file(QStringLiteral("folder.png"));

    struct LoadCase {
        QString name;
        QByteArray bytes;
        QSize size; // on success
        QString error; // expected message; empty: loads
    };
    const LoadCase cases[] = {
        { QStringLiteral("a.png"), png, { 7, 5 }, {} },
        { QStringLiteral("b.PNG"), png, { 7, 5 }, {} },
        { QStringLiteral("c.Jpg"), jpeg, { 9, 4 }, {} },
        { QStringLiteral("d.JPEG"), jpeg, { 9, 4 }, {} },
        { QStringLiteral("e.gif"), tinyGif(), { 1, 1 }, {} },
        { QStringLiteral("archive.tar.png"), png, { 7, 5 }, {} },
        { QStringLiteral("f.jpe"), jpeg, {}, QStringLiteral("Unbekannte Bilddateierweiterung (.jpe)") },
        { QStringLiteral("noextension"), png, {}, QStringLiteral("Unbekannte Bilddateierweiterung (.)") },
        { QStringLiteral("dotted.d/noextension"), png, {}, QStringLiteral("Unbekannte Bilddateierweiterung (.)") },
        { QStringLiteral("trailing."), png, {}, QStringLiteral("Unbekannte Bilddateierweiterung (.)") },
        { QStringLiteral("notes.txt.bak"), png, {}, QStringLiteral("Unbekannte Bilddateierweiterung (.bak)") },
        { QStringLiteral("readme.txt"), png, {}, QStringLiteral("Unbekannte Bilddateierweiterung (.txt)") },
        { QStringLiteral("tiff.png"), tiff, {}, QStringLiteral("PNG: Keine PNG-Datei") },
        { QStringLiteral("png.jpg"), png, {}, QStringLiteral("JPEG: Not a JPEG file: starts with 0x89 0x50") },
        { QStringLiteral("empty.gif"), {}, {}, QStringLiteral("GIF: unexpected end of file") },
        { QStringLiteral("g.tif"), realTiff, { 11, 6 }, {} },
        { QStringLiteral("h.TIFF"), realTiff, { 11, 6 }, {} },
        { QStringLiteral("i.webp"), webp, { 11, 6 }, {} },
        { QStringLiteral("webp.tif"), webp, {},
            QStringLiteral("TIFF: Not a TIFF or MDI file, bad magic number 18770 (0x4952)") },
        { QStringLiteral("tiff.webp"), realTiff, {}, QStringLiteral("WebP: not a WebP file") },
        { QStringLiteral("j.tiff.bak"), realTiff, {}, QStringLiteral("Unbekannte Bilddateierweiterung (.bak)") },
    };
    for (const LoadCase& c : cases) {
        const QString path = dir.file(c.name);
        test::writeBytes(path, c.bytes);
        Picture picture;
        EXPECT_EQ(loadError(picture, path), c.error) << c.name.toStdString();
        EXPECT_EQ(picture.size(), c.error.isEmpty() ? c.size : QSize()) << c.name.toStdString();
    }

    Picture picture;
    EXPECT_EQ(loadError(picture, missing),
        QStringLiteral("Datei %1 kann nicht geöffnet werden. Sie ist nicht vorhanden.").arg(missing));
    EXPECT_EQ(loadError(picture, folder),
        QStringLiteral("Datei %1 kann nicht geöffnet werden. Sie ist ein Ordner.").arg(folder));
    EXPECT_TRUE(picture.isNull());
}

TEST(PictureLoader, keepsThePreviousPictureWhenALoadFails)
{
    test::TempDir dir;
    const QString good = dir.file(QStringLiteral("good.png"));
    const QString broken = dir.file(QStringLiteral("broken.png"));
    test::writeBytes(good, encoded({ 7, 5 }, "PNG"));
    test::writeBytes(broken, encoded({ 7, 5 }, "PNG").left(40));

    Picture picture;
    ASSERT_EQ(loadError(picture, good), QString());
    const QImage before = picture.render({ 7, 5 });
    for (const QString& path : { broken, dir.file(QStringLiteral("x.jpe")), dir.file(QStringLiteral("gone.gif")) }) {
        EXPECT_FALSE(loadError(picture, path).isEmpty()) << path.toStdString();
        EXPECT_EQ(picture.size(), QSize(7, 5));
        EXPECT_EQ(picture.render({ 7, 5 }), before);
    }
}

TEST(PictureLoader, passesTheDrawSizeToTheDecoder)
{
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("large.jpg"));
    test::writeBytes(path, encoded({ 1600, 1200 }, "JPEG"));
    QSize asked;
    Picture picture;
    loadPicture(picture, path, [&asked](QSize nominal) {
        asked = nominal;
        return QSize(200, 150);
    });
    EXPECT_EQ(asked, QSize(1600, 1200));
    EXPECT_EQ(picture.size(), QSize(1600, 1200));
}

TEST(PictureLoader, offersTheFormatsInTheOpenDialogFilter)
{
    const QString archives = QStringLiteral("*.tar.gz *.tar.xz *.tar.zst *.tar.bz2 *.zip *.cbz *.7z *.cb7 *.tar *.tgz "
                                            "*.txz *.tzst *.tbz2 *.cbt *.rar *.cbr");
    const QString all
        = QStringLiteral("*.gif *.ani *.jpg *.jpeg *.png *.bmp *.ico *.emf *.wmf *.tif *.tiff *.webp *.pdf *.dat ")
        + archives;
    EXPECT_EQ(
        pictureNameFilters({ QStringLiteral("*.quorvel") }).first(), QStringLiteral("Alle (%1 *.quorvel)").arg(all));
    EXPECT_EQ(pictureNameFilters(),
        (QStringList { QStringLiteral("Alle (%1)").arg(all), "CompuServe GIF Image (*.gif)", "ANI Image (*.ani)",
            "JPEG-Grafikdatei (*.jpg)", "JPEG-Grafikdatei (*.jpeg)", "Portable Network Graphics (*.png)",
            "Bitmaps (*.bmp)", "Symbole (*.ico)", "Erweiterte Metadateien (*.emf)", "Metadateien (*.wmf)",
            "TIFF-Grafikdatei (*.tif)", "TIFF-Grafikdatei (*.tiff)", "WebP-Grafikdatei (*.webp)",
            "Portable Document Format (*.pdf)", QStringLiteral("Archive (%1)").arg(archives), "Dokumente (*.dat)" }));
}

} // namespace
} // namespace quorvel
