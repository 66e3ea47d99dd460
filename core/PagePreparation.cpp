#include "core/PagePreparation.h"

#include <QRegularExpression>
#include <QStringList>

namespace quorvel {

namespace {

constexpr int kLargestSide = 65535; // the decoders' limit for a picture side

template <typename T>
std::optional<T> refuse(QString* error, const QString& option, const QString& value, const QString& hint)
{
    if (error)
        *error = QStringLiteral("bad value for --%1: \"%2\" (%3)").arg(option, value, hint);
    return std::nullopt;
}

} // namespace

std::optional<int> parseRotation(const QString& text, QString* error)
{
    const QString value = text.trimmed();
    for (const int degrees : { 90, 180, 270 }) {
        if (value == QString::number(degrees))
            return degrees;
    }
    return refuse<int>(error, QStringLiteral("rotate"), text, QStringLiteral("90, 180 or 270 degrees clockwise"));
}

std::optional<QRect> parseCrop(const QString& text, QString* error)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,9})x(\\d{1,9})\\+(\\d{1,9})\\+(\\d{1,9})$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return refuse<QRect>(
            error, QStringLiteral("crop"), text, QStringLiteral("WIDTHxHEIGHT+X+Y, e.g. 800x600+0+40"));
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        numbers[i] = match.captured(i + 1).toInt();
        if (numbers[i] > kLargestSide)
            return refuse<QRect>(
                error, QStringLiteral("crop"), text, QStringLiteral("numbers up to %1").arg(kLargestSide));
    }
    if (numbers[0] < 1 || numbers[1] < 1)
        return refuse<QRect>(error, QStringLiteral("crop"), text, QStringLiteral("width and height at least 1"));
    return QRect(numbers[2], numbers[3], numbers[0], numbers[1]);
}

std::optional<PagePreparation::Split> parseSplit(const QString& text, QString* error)
{
    const QString value = text.trimmed();
    if (value.isEmpty() || value == QLatin1String("ltr"))
        return PagePreparation::Split::LeftFirst;
    if (value == QLatin1String("rtl"))
        return PagePreparation::Split::RightFirst;
    return refuse<PagePreparation::Split>(
        error, QStringLiteral("split"), text, QStringLiteral("ltr for left page first or rtl for right page first"));
}

QString cropText(const QRect& crop)
{
    return QStringLiteral("%1x%2+%3+%4").arg(crop.width()).arg(crop.height()).arg(crop.x()).arg(crop.y());
}

QString describePreparation(const PagePreparation& preparation)
{
    QStringList steps;
    if (preparation.rotate != 0)
        steps << QStringLiteral("rotated %1°").arg(preparation.rotate);
    if (preparation.crop)
        steps << QStringLiteral("cropped to %1").arg(cropText(*preparation.crop));
    // A scan's split is decided per picture: the entry gives its order only.
    const PagePreparation::Split split = preparation.scan ? PagePreparation::Split::None : preparation.split;
    if (split == PagePreparation::Split::LeftFirst)
        steps << QStringLiteral("split (left first)");
    else if (split == PagePreparation::Split::RightFirst)
        steps << QStringLiteral("split (right first)");
    if (preparation.deskew)
        steps << QStringLiteral("straightened");
    if (preparation.trim)
        steps << QStringLiteral("trimmed");
    if (preparation.clean)
        steps << QStringLiteral("cleaned up");
    if (preparation.fitWidth)
        steps << QStringLiteral("fit to width");
    if (preparation.scan)
        steps << (preparation.split == PagePreparation::Split::RightFirst
                ? QStringLiteral("prepared as scans (right page first)")
                : QStringLiteral("prepared as scans"));
    return steps.join(QStringLiteral(", "));
}

} // namespace quorvel
