#include "core/PageSelection.h"

#include <QStringList>

namespace quorvel {

std::optional<PageSelection> PageSelection::parse(const QString& text, QString* error)
{
    const auto fail = [&](const QString& reason) -> std::optional<PageSelection> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    PageSelection selection;
    if (text.trimmed().isEmpty())
        return fail(QStringLiteral("no pages named"));
    for (const QString& rawPart : text.split(QLatin1Char(','))) {
        const QString part = rawPart.trimmed();
        const QStringList ends = part.split(QLatin1Char('-'));
        if (ends.size() > 2)
            return fail(QStringLiteral("\"%1\" is no page or range").arg(part));
        bool firstOk = false;
        bool lastOk = false;
        const int first = ends.front().trimmed().toInt(&firstOk);
        const int last = ends.size() == 2 ? ends.back().trimmed().toInt(&lastOk) : first;
        if (ends.size() == 1)
            lastOk = firstOk;
        if (!firstOk || !lastOk)
            return fail(QStringLiteral("\"%1\" is no page or range").arg(part));
        if (first < 1 || last < 1)
            return fail(QStringLiteral("pages count from 1 (\"%1\")").arg(part));
        if (last < first)
            return fail(QStringLiteral("the range \"%1\" runs backwards").arg(part));
        selection.ranges_.append(Range { first, last });
    }
    return selection;
}

QList<int> PageSelection::pagesOf(int count) const
{
    QList<int> pages;
    if (isAll()) {
        pages.reserve(count);
        for (int page = 0; page < count; ++page)
            pages << page;
        return pages;
    }
    for (const Range& range : ranges_) {
        for (int page = range.first; page <= range.last && page <= count; ++page)
            pages << page - 1;
    }
    return pages;
}

QString PageSelection::toString() const
{
    QStringList parts;
    for (const Range& range : ranges_)
        parts << (range.first == range.last ? QString::number(range.first)
                                            : QStringLiteral("%1-%2").arg(range.first).arg(range.last));
    return parts.join(QLatin1Char(','));
}

} // namespace quorvel
