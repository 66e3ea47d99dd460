// Page naming and the geometry of picture pages.
#pragma once

#include <QSize>
#include <QString>
#include <cstdint>

namespace quorvel {

constexpr int kPageWidth = 480;
constexpr int kMaxPageHeight = 480;

// "0000.png" ... "9999.png", "10000.png": the number in decimal, padded with
// "0" to four digits.
QString pageFileName(int pageNo);

// The extension of a path: its file name from the last "." on, "." included;
// empty when the name has none.
QString entryExtension(const QString& path);

// An entry is a text file when its extension in lower case is ".txt".
bool isTextEntry(const QString& path);

// The nearest integer to num / den (den > 0), halves to the even neighbour.
std::int64_t roundHalfEven(std::int64_t num, std::int64_t den);

struct PageLayout {
    QSize page;  // 480 x P, at most 480 x 480
    QSize drawn; // the picture's rectangle at the page's top-left corner
};

// Scales a picture of `picture` size onto a page 480 wide. A picture so wide
// that the page would have no rows gets a page one row high.
PageLayout pageLayoutFor(QSize picture);

// A ".png" exactly 480 wide and at most 480 high is copied byte for byte.
bool isCopiedUnchanged(const QString& path, QSize picture);

} // namespace quorvel
