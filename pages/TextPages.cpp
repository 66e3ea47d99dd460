#include "pages/TextPages.h"

#include "core/Colors.h"
#include "core/FileIO.h"
#include "pages/CodePage.h"
#include "pages/PageEncoder.h"
#include "pages/PageLayout.h"
#include "pages/TextFont.h"
#include "pages/TextLayout.h"
#include "pages/TextLines.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <algorithm>

namespace quorvel {

namespace {

// The file name without its folder and without its last extension.
QString headingText(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// Draws laid-out pages in one font and writes them as page files.
class TextPageWriter {
public:
    TextPageWriter(
        const TextPageOptions& options, int compression, const QString& workDir, const QString& heading, int& pageNo)
        : page_(kPageWidth, std::clamp(options.pageHeight, 1, kMaxPageHeight), QImage::Format_RGB32)
        , font_(textFont(options.font))
        , headingFont_(headingFont(options.font))
        , metrics_(font_, &page_)
        , textColor_(colorFromRef(options.font.color))
        , background_(colorFromRef(options.background))
        , compression_(compression)
        , workDir_(workDir)
        , heading_(heading)
        , pageNo_(pageNo)
    {
    }

    int pageHeight() const { return page_.height(); }
    int lineHeight() const { return textLineHeight(metrics_); }
    int width(QStringView text) const { return textWidth(metrics_, text); }

    void write(const LaidOutPage& laidOut)
    {
        page_.fill(background_);
        {
            QPainter painter(&page_);
            painter.setPen(textColor_);
            if (laidOut.heading)
                drawOpaque(painter, headingFont_, heading_, kTextTop);
            for (const PlacedFragment& fragment : laidOut.fragments)
                drawOpaque(painter, font_, fragment.text, fragment.y);
        }
        const QByteArray png = encodePage(page_, compression_);
        const QString name = pageFileName(pageNo_);
        ++pageNo_;
        writeFile(workDir_ + QLatin1Char('/') + name, png);
    }

private:
    // Paints the string's cell (advance width by the font's height) in the
    // background colour, then its glyphs with the top of the cell at y.
    void drawOpaque(QPainter& painter, const QFont& font, QStringView text, int y)
    {
        const QFontMetrics metrics(font, &page_);
        const QString drawable = drawableText(text);
        painter.setFont(font);
        painter.fillRect(QRect(kTextLeft, y, metrics.horizontalAdvance(drawable), metrics.height()), background_);
        painter.drawText(QPoint(kTextLeft, y + metrics.ascent()), drawable);
    }

    QImage page_;
    QFont font_;
    QFont headingFont_;
    QFontMetrics metrics_;
    QColor textColor_;
    QColor background_;
    int compression_;
    QString workDir_;
    QString heading_;
    int& pageNo_;
};

// How much of `text` lies on pages up to and including `page`: the end of
// its last fragment that is a view into the text (a blank line's space is not).
double fractionOnPages(QStringView text, const LaidOutPage& page)
{
    if (text.isEmpty())
        return 1.0;
    for (auto it = page.fragments.rbegin(); it != page.fragments.rend(); ++it) {
        const QChar* end = it->text.data() + it->text.size();
        if (it->text.data() >= text.data() && end <= text.data() + text.size())
            return double(end - text.data()) / double(text.size());
    }
    return 0.0;
}

} // namespace

void Text2Pictures(const QString& path, const QString& workDir, int& pageNo, const TextPageOptions& options,
    int compression, const CancelCheck& cancelled, const FractionDone& progress)
{
    const QString text = decodeText(readWholeFile(path), options.font.charset);
    std::vector<QStringView> lines;
    for (const LineSpan& span : splitTextLines(QStringView(text)))
        lines.push_back(QStringView(text).sliced(span.start, span.length));

    TextPageWriter writer(options, compression, workDir, headingText(path), pageNo);
    const TextLayoutParams params { writer.pageHeight(), writer.lineHeight(), options.addFileName };
    layoutTextPages(
        lines, params, [&writer](QStringView fragment) { return writer.width(fragment); },
        [&](const LaidOutPage& page) {
            throwIfCancelled(cancelled);
            writer.write(page);
            if (progress)
                progress(fractionOnPages(QStringView(text), page));
        });
}

} // namespace quorvel
