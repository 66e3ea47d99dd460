// Which pages of a multi-page entry (a PDF or a document) the build takes:
// all of them, or the pages of a range list such as "1-3,7" (counted from 1,
// in the order written).
#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace quorvel {

class PageSelection {
public:
    struct Range {
        int first = 1; // from 1
        int last = 1; // inclusive, >= first
        bool operator==(const Range&) const = default;
    };

    // Every page.
    PageSelection() = default;

    // Parses "1-3,7" (spaces allowed around the parts). nullopt with the
    // reason in `error` for an empty, malformed, zero or backward range.
    static std::optional<PageSelection> parse(const QString& text, QString* error = nullptr);

    bool isAll() const { return ranges_.isEmpty(); }
    const QList<Range>& ranges() const { return ranges_; }

    // The pages taken from a `count`-page entry, as 0-based indexes in the
    // order the ranges name them; pages past the end are left out.
    QList<int> pagesOf(int count) const;

    // "1-3,7"; empty for every page.
    QString toString() const;

    bool operator==(const PageSelection&) const = default;

private:
    QList<Range> ranges_;
};

} // namespace quorvel
