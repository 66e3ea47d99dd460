/*
 * Names page files, reads the kind of an entry from its extension, and fits pictures onto pages in
 * integer arithmetic, so layouts do not depend on floating-point rounding.
 */
#include "pages/PageLayout.h"

namespace quorvel {

QString pageFileName(int pageNo)
{
    return QStringLiteral("%1.png").arg(pageNo, 4, 10, QLatin1Char('0'));
}

QString entryExtension(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder name does not count: "a.b/c" has no extension. Without dot or slash both
    // are -1, which also gives an empty result.
    return dot > slash ? path.mid(dot) : QString();
}

bool isTextEntry(const QString& path)
{
    return entryExtension(path).compare(QLatin1String(".txt"), Qt::CaseInsensitive) == 0;
}

std::int64_t roundHalfEven(std::int64_t num, std::int64_t den)
{
    std::int64_t quotient = num / den;
    const std::int64_t twiceRest = 2 * (num % den);
    // 5 / 2 stays at 2, while 7 / 2 goes from 3 to 4.
    if (twiceRest > den || (twiceRest == den && quotient % 2 != 0))
        ++quotient;
    return quotient;
}

PageLayout pageLayoutFor(QSize picture)
{
    const std::int64_t w = picture.width();
    const std::int64_t h = picture.height();
    const std::int64_t p = roundHalfEven(h * kPageWidth, w);
    if (p > kMaxPageHeight) {
        // A 480 x 960 picture has p = 960 and is drawn 240 wide. At 1 x 1000 the width rounds to
        // 0, so `drawn` is empty and composeOnBlack leaves the page black.
        const int drawnWidth = int(roundHalfEven(std::int64_t(kPageWidth) * kMaxPageHeight, p));
        return {QSize(kPageWidth, kMaxPageHeight), QSize(drawnWidth, kMaxPageHeight)};
    }
    const int rows = p < 1 ? 1 : int(p);
    return {QSize(kPageWidth, rows), QSize(kPageWidth, rows)};
}

bool isCopiedUnchanged(const QString& path, QSize picture)
{
    return picture.width() == kPageWidth && picture.height() <= kMaxPageHeight
        && entryExtension(path).compare(QLatin1String(".png"), Qt::CaseInsensitive) == 0;
}

} // namespace quorvel
