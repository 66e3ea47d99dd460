#include "core/NaturalOrder.h"

#include <QCollator>
#include <algorithm>

namespace quorvel {

namespace {

// The user's collation, numeric and without case. The "C" locale collates by
// code point and ignores the numeric mode, so it falls back to English.
QCollator makeCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// One per thread: a collator may not be shared between threads comparing at
// the same time.
const QCollator& collator()
{
    thread_local const QCollator perThread = makeCollator();
    return perThread;
}

} // namespace

int naturalCompare(const QString& a, const QString& b)
{
    const int collated = collator().compare(a, b);
    if (collated != 0)
        return collated;
    return QString::compare(a, b, Qt::CaseSensitive);
}

int naturalPathCompare(const QString& a, const QString& b)
{
    const QList<QStringView> partsA = QStringView(a).split(QLatin1Char('/'));
    const QList<QStringView> partsB = QStringView(b).split(QLatin1Char('/'));
    const qsizetype common = std::min(partsA.size(), partsB.size());
    for (qsizetype i = 0; i < common; ++i) {
        const int collated = collator().compare(partsA[i], partsB[i]);
        if (collated != 0)
            return collated;
    }
    if (partsA.size() != partsB.size())
        return partsA.size() < partsB.size() ? -1 : 1;
    return QString::compare(a, b, Qt::CaseSensitive);
}

void sortNaturally(QStringList& names)
{
    std::stable_sort(
        names.begin(), names.end(), [](const QString& a, const QString& b) { return naturalPathCompare(a, b) < 0; });
}

} // namespace quorvel
