// How a picture entry's page is prepared between decoding and the page rule:
// one plain value per entry, its steps applied in the order declared here
// (rotate, crop, split, straighten, trim, fit to width). Shared by the list,
// the command line, projects and batch builds.
#pragma once

#include <QRect>
#include <QString>
#include <optional>

namespace quorvel {

struct PagePreparation {
    enum class Split { None, LeftFirst, RightFirst };

    int rotate = 0; // 0, 90, 180 or 270 degrees clockwise, after the camera orientation
    std::optional<QRect> crop; // in the rotated picture's pixels
    Split split = Split::None; // a spread into two pages at its gutter
    bool deskew = false; // turn skewed text lines straight
    bool trim = false; // cut the margins away, keeping a thin even one
    bool fitWidth = false; // 480 wide, cut into pages between lines

    bool isEmpty() const { return *this == PagePreparation {}; }
    bool operator==(const PagePreparation&) const = default;
};

} // namespace quorvel
