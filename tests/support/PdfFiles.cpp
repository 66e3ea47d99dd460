#include "tests/support/PdfFiles.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <zlib.h>

namespace quorvel::test {

namespace {

// A PDF that Qt writes into bytes (72 dpi, no margins), its pages drawn by `write`.
QByteArray pdfWrittenBy(const std::function<void(QPdfWriter&)>& write)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF());
        write(writer);
    }
    return bytes;
}

} // namespace

QByteArray pdfOf(const QList<PdfPage>& pages)
{
    return pdfWrittenBy([&](QPdfWriter& writer) {
        QPainter painter;
        for (qsizetype i = 0; i < pages.size(); ++i) {
            writer.setPageSize(QPageSize(pages[i].points, QPageSize::Point, QString(), QPageSize::ExactMatch));
            if (i == 0)
                painter.begin(&writer);
            else
                writer.newPage();
            painter.fillRect(QRectF(QPointF(), pages[i].points), pages[i].colour);
        }
        painter.end();
    });
}

QByteArray pdfOfDrawing(QSizeF points, const std::function<void(QPainter&)>& draw)
{
    return pdfWrittenBy([&](QPdfWriter& writer) {
        writer.setPageSize(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch));
        QPainter painter(&writer);
        painter.fillRect(QRectF(QPointF(), points), Qt::white);
        draw(painter);
    });
}

QByteArray handMadePdf(const QList<QByteArray>& objects, const QByteArray& trailer)
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R " + trailer + " >>\n";
    pdf += "startxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray pdfWithEmptyPages(int count)
{
    QList<QByteArray> objects = { "<< /Type /Catalog /Pages 2 0 R >>", {} };
    QByteArray kids;
    for (int i = 0; i < count; ++i) {
        kids += QByteArray::number(3 + i) + " 0 R ";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] >>";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>";
    return handMadePdf(objects);
}

QByteArray pdfWithMediaBox(double width, double height)
{
    return handMadePdf({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width) + ' ' + QByteArray::number(height)
            + "] >>" });
}

QByteArray pdfWithBadThirdPage()
{
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>";
    return handMadePdf({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        page, "42", page });
}

QByteArray pdfSharingOneImage(int pages, int side)
{
    QByteArray pixels;
    {
        const QByteArray row(side, '\x80');
        z_stream stream {};
        deflateInit(&stream, Z_BEST_COMPRESSION);
        QByteArray out(1 << 16, Qt::Uninitialized);
        for (int y = 0; y < side; ++y) {
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
            stream.avail_in = uInt(row.size());
            const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
            do {
                stream.next_out = reinterpret_cast<Bytef*>(out.data());
                stream.avail_out = uInt(out.size());
                deflate(&stream, flush);
                pixels.append(out.constData(), out.size() - qsizetype(stream.avail_out));
            } while (stream.avail_out == 0);
        }
        deflateEnd(&stream);
    }
    const QByteArray contents = "q 612 0 0 792 0 0 cm /Im0 Do Q";
    QList<QByteArray> objects = { "<< /Type /Catalog /Pages 2 0 R >>", {},
        "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(side) + " /Height " + QByteArray::number(side)
            + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /Length "
            + QByteArray::number(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream",
        "<< /Length " + QByteArray::number(contents.size()) + " >>\nstream\n" + contents + "\nendstream" };
    QByteArray kids;
    for (int i = 0; i < pages; ++i) {
        kids += QByteArray::number(5 + i) + " 0 R ";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 3 0 R >> >> "
                   "/Contents 4 0 R >>";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    return handMadePdf(objects);
}

QByteArray encryptedPdf()
{
    // /O and /U that no password matches, the empty one included.
    const QByteArray hash = QByteArray(32, '\x5a').toHex();
    return handMadePdf({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>",
                           "<< /Filter /Standard /V 1 /R 2 /O <" + hash + "> /U <" + hash + "> /P -44 >>" },
        "/Encrypt 4 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>]");
}

} // namespace quorvel::test
