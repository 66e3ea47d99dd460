/*
 * Turns the records of what preparation did into one line of text. describeSteps gets each
 * picture's phrases from stepWords and merges neighbours whose phrases match into one page range.
 * A scan is told by the steps that ran, another picture by those without effect.
 */
#include "preparation/PreparedSteps.h"

#include <cmath>

namespace quorvel {

namespace {

// " 0.8°" or " 0.8° and 1.2°": the angles found, to a tenth of a degree, each once.
QString angles(const QList<double>& turns)
{
    QStringList found;
    for (const double turn : turns) {
        // The sign is dropped before comparing, so 0.8 and -0.8 appear once; an angle under 0.05
        // would read as 0.0 and is left out.
        const QString text = QString::number(std::abs(turn), 'f', 1) + QStringLiteral("°");
        if (std::abs(turn) >= 0.05 && !found.contains(text))
            found << text;
    }
    return found.join(QStringLiteral(" and "));
}

QString pageRange(int first, int last)
{
    return first == last ? QStringLiteral("page %1").arg(first) : QStringLiteral("page %1-%2").arg(first).arg(last);
}

} // namespace

QStringList stepWords(const PreparedSteps& steps)
{
    const PagePreparation& applied = steps.applied;
    const QString straightened = angles(steps.turns);
    QStringList words;
    if (steps.splitRefused)
        words << QStringLiteral("not split (not wider than high)");
    if (steps.scan) {
        if (applied.split != PagePreparation::Split::None)
            words << (applied.split == PagePreparation::Split::RightFirst ? QStringLiteral("split (right first)")
                                                                          : QStringLiteral("split"));
        if (!straightened.isEmpty())
            words << QStringLiteral("straightened %1").arg(straightened);
        // One page with content is enough: two turns and one untrimmed page still give "trimmed".
        if (applied.trim && steps.untrimmed < steps.turns.size())
            words << QStringLiteral("trimmed");
        if (applied.clean)
            words << QStringLiteral("cleaned up");
        if (applied.fitWidth)
            words << QStringLiteral("fit to width");
        if (words.isEmpty())
            words << QStringLiteral("left as it is (no ink found)");
        return words;
    }
    if (applied.deskew && straightened.isEmpty())
        words << QStringLiteral("no skew found");
    if (applied.trim && steps.untrimmed > 0)
        words << QStringLiteral("no content to trim to");
    return words;
}

QString describeSteps(const QList<PreparedSteps>& pictures)
{
    QStringList parts;
    QStringList words;
    int first = 0, last = 0;
    const auto flush = [&] {
        if (!words.isEmpty())
            parts << pageRange(first, last) + QStringLiteral(": ") + words.join(QStringLiteral(", "));
    };
    for (const PreparedSteps& picture : pictures) {
        const QStringList these = stepWords(picture);
        // A picture with no pages counts as one, so the range never ends before it starts.
        const int lastOfThese = picture.firstPage + std::max(1, picture.pages) - 1;
        // A gap in the page numbers starts a new part even when the words match, so a range covers
        // no page that isn't described.
        if (these == words && picture.firstPage == last + 1) {
            last = lastOfThese;
            continue;
        }
        flush();
        words = these;
        first = picture.firstPage;
        last = lastOfThese;
    }
    // The loop flushes a run only when another begins, so the last one is still pending.
    flush();
    return parts.join(QStringLiteral("; "));
}

} // namespace quorvel
